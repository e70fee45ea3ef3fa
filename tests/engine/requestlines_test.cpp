// The header block of a download's request and where its secrets may go.
#include "requestlines.h"

#include <gtest/gtest.h>

namespace core = korva::core;

namespace
{

// Two independent conditions filter the lines. A request to another origin loses Authorization and
// Cookie, and a ranged one loses Accept-Encoding; the last row meets both and keeps only X-Other.
TEST(RequestLines, SecretsGoOnlyToTheGivenOriginAndPartsAskForNoEncoding)
{
    // The lower-case cookie shows that names are matched without regard to case.
    const QStringList lines{"Authorization: Basic dTpw", "cookie: a=b", "Accept-Encoding: gzip",
                            "X-Other: kept"};
    struct Row {
        const char* agent;
        // Carries its own line end and is inserted as it stands, directly after the agent line.
        const char* range;
        bool ranged;
        bool givenOrigin;
        // The agent comes first without a header name, and its line end is written even when it is
        // empty, so the second row begins with a bare CRLF.
        const char* block;
    };
    // clang-format off
    const Row rows[] = {
        {"agent/1", "",                        false, true,
         "agent/1\r\nAuthorization: Basic dTpw\r\ncookie: a=b\r\nAccept-Encoding: gzip\r\nX-Other: kept\r\n"},
        {"",        "Range: bytes=5-\r\n",     true,  true,
         "\r\nRange: bytes=5-\r\nAuthorization: Basic dTpw\r\ncookie: a=b\r\nX-Other: kept\r\n"},
        {"agent/1", "",                        false, false,
         "agent/1\r\nAccept-Encoding: gzip\r\nX-Other: kept\r\n"},
        {"agent/1", "Range: bytes=0-\r\n",     true,  false,
         "agent/1\r\nRange: bytes=0-\r\nX-Other: kept\r\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.block);
        EXPECT_EQ(core::requestHeaderBlock(QString::fromLatin1(row.agent),
                                           QString::fromLatin1(row.range), row.ranged, lines,
                                           row.givenOrigin)
                      .toStdString(),
                  row.block);
    }
}

TEST(RequestLines, TheGivenOriginIsSchemeHostAndPort)
{
    // Has a capital in the host and names no port: the host must compare without regard to case,
    // and the missing port must equal 80.
    const QString given = QStringLiteral("http://Example.org/file");
    struct Row {
        const char* address;
        bool given;
    };
    // clang-format off
    const Row rows[] = {
        {"http://Example.org/file",       true},
        {"http://example.org:80/other",   true},
        {"http://example.org:8080/file",  false},
        {"https://example.org/file",      false},
        {"http://www.example.org/file",   false},
        {"not an address",                false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // The path plays no part, as /other shows, while text that is no address matches nothing.
        EXPECT_EQ(core::isGivenOrigin(QString::fromLatin1(row.address), given), row.given);
    }
}

} // namespace
