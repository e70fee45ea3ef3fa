#include "messagetable.h"
#include "russianlocale.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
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

// The variables that choose the user's language, set for a test and put back
// as they were when it ends.
class LanguageVariables
{
public:
    LanguageVariables()
    {
        for (const char* name : names)
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    ~LanguageVariables()
    {
        for (const Saved& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    // Sets every variable: those given empty are unset.
    void set(const QByteArray& locpath, const QByteArray& lcAll, const QByteArray& lang,
             const QByteArray& language)
    {
        const QByteArray values[] = {locpath, lcAll, {}, lang, language};
        for (int i = 0; i < 5; ++i)
            values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i]);
    }

private:
    static constexpr const char* names[] = {"LOCPATH", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved_;
};

TEST(SystemMessageText, TheVanishedFileTextIsRussianWhereTheUserReadsRussian)
{
    // The machines have C locales only: a Russian one is made for the test.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start("localedef", {"-i", "ru_RU", "-f", "UTF-8", locales.filePath("ru_RU.UTF-8")});
    ASSERT_TRUE(localedef.waitForFinished(60000));
    ASSERT_TRUE(QDir(locales.filePath("ru_RU.UTF-8")).exists())
        << localedef.readAllStandardError().constData();
    const QByteArray path = QFile::encodeName(locales.path());
    const QString russian = QStringLiteral("Файл удалён или заменён во время закачки");
    const QString english =
        QStringLiteral("The file was removed or replaced while it was being written");
    LanguageVariables variables;
    // clang-format off
    const struct {
        const char* what;
        QByteArray locpath, lcAll, lang, language;
        QString text;
    } cases[] = {
        {"a Russian locale",                path, "ru_RU.UTF-8", {},            {},      russian},
        {"Russian from LANG",               path, {},            "ru_RU.UTF-8", {},      russian},
        {"LANGUAGE's Russian first",        path, "ru_RU.UTF-8", {},            "ru:en", russian},
        // English has no catalog of its own, so gettext goes on to Russian.
        {"LANGUAGE's English first",        path, "ru_RU.UTF-8", {},            "en:ru", russian},
        {"the C locale",                    path, "C",           {},            {},      english},
        {"LANGUAGE under the C locale",     path, "C",           {},            "ru",    english},
        {"a Russian locale not installed",  {},   "ru_RU.UTF-8", {},            {},      english},
        {"no locale chosen",                path, {},            {},            {},      english},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        variables.set(c.locpath, c.lcAll, c.lang, c.language);
        EXPECT_EQ(systemMessageText(resultFileVanished), c.text);
    }
}

} // namespace
