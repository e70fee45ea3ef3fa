#include "messagetable.h"
#include "russianlocale.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

TEST(SystemMessageText, AnswersResultCodesAndSystemErrorsBothPlainAndWrapped)
{
    EXPECT_EQ(systemMessageText(E_FAIL), "Unknown error.");
    EXPECT_EQ(systemMessageText(STG_E_MEDIUMFULL),
              "There is insufficient disk space to complete operation.");
    EXPECT_EQ(systemMessageText(INET_E_CONNECTION_TIMEOUT), "The operation was timed out.");
    EXPECT_EQ(systemMessageText(112), "There is not enough space on the disk.");
    EXPECT_EQ(systemMessageText(hresultFromBits(0x80070070)),
              "There is not enough space on the disk.");
}

TEST(SystemMessageText, AnswersErrnoResultsWithTheSystemsText)
{
    EXPECT_EQ(systemMessageText(hresultFromErrno(ENOSPC)), "No space left on device");
    // The same number as a system error number keeps that number's own text.
    EXPECT_EQ(systemMessageText(hresultFromErrno(ENOENT)), "No such file or directory");
    EXPECT_EQ(systemMessageText(hresultFromBits(0x80070000 | ENOENT)),
              "The system cannot find the file.");
    EXPECT_TRUE(systemMessageText(hresultFromErrno(60000)).isEmpty());
}

// The language gettext picks for the user: the C library's Russian texts for
// errno values and ours for the binding's own failures on a Russian desktop;
// English when asked for, when LANGUAGE names English, and when the
// user's locale cannot be loaded.
TEST(SystemMessageText, SpeaksTheUsersLanguage)
{
    korva::test::RussianLocale russian;
    ASSERT_TRUE(russian.made()) << russian.problem().toStdString();
    const HRESULT full = hresultFromErrno(ENOSPC);
    struct Case {
        const char* name;
        const char* language; // LANGUAGE, or nullptr for none
        const char* locale;   // LC_ALL
        MessageLanguage asked;
        const char* diskFull;
        const char* redirects;
    };
    // clang-format off
    const Case cases[] = {
        {"Russian desktop",     nullptr, "ru_RU.UTF-8", MessageLanguage::User,    "На устройстве не осталось свободного места", "Превышено допустимое число перенаправлений."},
        {"English asked for",   nullptr, "ru_RU.UTF-8", MessageLanguage::English, "No space left on device",                    "The redirect limit was exceeded."},
        {"LANGUAGE=en",         "en",    "ru_RU.UTF-8", MessageLanguage::User,    "No space left on device",                    "The redirect limit was exceeded."},
        {"LANGUAGE=ru",         "ru",    "ru_RU.UTF-8", MessageLanguage::User,    "На устройстве не осталось свободного места", "Превышено допустимое число перенаправлений."},
        {"LANGUAGE under C",    "ru",    "C",           MessageLanguage::User,    "No space left on device",                    "The redirect limit was exceeded."},
        {"LANGUAGE, C.UTF-8",   "ru",    "C.UTF-8",     MessageLanguage::User,    "На устройстве не осталось свободного места", "Превышено допустимое число перенаправлений."},
        {"locale not loadable", nullptr, "xx_YY.UTF-8", MessageLanguage::User,    "No space left on device",                    "The redirect limit was exceeded."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.language)
            qputenv("LANGUAGE", c.language);
        else
            qunsetenv("LANGUAGE");
        qputenv("LC_ALL", c.locale);
        EXPECT_EQ(systemMessageText(full, c.asked), QString::fromUtf8(c.diskFull));
        EXPECT_EQ(systemMessageText(resultTooManyRedirects, c.asked),
                  QString::fromUtf8(c.redirects));
        // Texts the system gives in English stay English.
        EXPECT_EQ(systemMessageText(E_FAIL, c.asked), "Unknown error.");
    }
}

TEST(SystemMessageText, IsEmptyForCodesWithoutText)
{
    EXPECT_TRUE(systemMessageText(12047).isEmpty());
    EXPECT_TRUE(systemMessageText(hresultFromBits(0x800C0999)).isEmpty());
    EXPECT_TRUE(systemMessageText(hresultFromBits(0x8007FFFF)).isEmpty());
    EXPECT_TRUE(systemMessageText(-1).isEmpty());
}

} // namespace
