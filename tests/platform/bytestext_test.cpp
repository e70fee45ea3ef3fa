// Bytes that need not be UTF-8 carried in a QString and back without loss.
#include "bytestext.h"

#include <gtest/gtest.h>

namespace korva::platform
{
namespace
{

// The UTF-16 code units as they are, lone surrogates included.
QString units(const char16_t* text)
{
    return QStringView(text).toString();
}

TEST(BytesText, KeepsEveryByteAndDecodesValidUtf8)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // clang-format off
    const Case cases[] = {
        {"ASCII",                  "a.txt",                    QStringLiteral("a.txt")},
        {"UTF-8",                  "caf\xc3\xa9 \xf0\x9f\x93\xa6", QStringLiteral("caf\u00e9 \U0001F4E6")},
        {"Latin-1 byte",           "caf\xe9.txt",              units(u"caf\xDCE9.txt")},
        {"cut sequence at the end", "a\xd0",                    units(u"a\xDCD0")},
        {"overlong slash",         "\xc0\xaf",                 units(u"\xDCC0\xDCAF")},
        {"encoded surrogate",      "\xed\xb3\xa9",             units(u"\xDCED\xDCB3\xDCA9")},
        {"beyond U+10FFFF",        "\xf4\x90\x80\x80",         units(u"\xDCF4\xDC90\xDC80\xDC80")},
        {"NUL",                    QByteArray("a\0b", 3),      QStringView(u"a\0b", 3).toString()},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textFromBytes(c.bytes), c.text);
        EXPECT_EQ(bytesFromText(c.text), c.bytes);
    }
}

TEST(BytesText, WritesOtherLoneSurrogatesAsQuestionMarks)
{
    EXPECT_EQ(bytesFromText(QStringView(u"a\xD800"
                                        "b")),
              QByteArray("a?b"));
    EXPECT_EQ(bytesFromText(QStringView(u"\xDC41")), QByteArray("?"));
}

} // namespace
} // namespace korva::platform
