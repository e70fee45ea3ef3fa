#include "downloader.h"
#include "qualifyurl.h"

#include <gtest/gtest.h>

using namespace korva;

namespace
{

TEST(QualifyUrl, PrefixesEveryAddressThatDoesNotBeginWithAKnownProtocol)
{
    // clang-format off
    const struct {
        const char* address;
        const char* qualified;
    } cases[] = {
        // Known names inside the address do not count.
        {"example.com/files/a.zip",    "http://example.com/files/a.zip"},
        {"example.com/resources/x",    "http://example.com/resources/x"},
        {"example.com/profile",        "http://example.com/profile"},
        {"bits.example.org/a",         "http://bits.example.org/a"},
        {"via.example.net",            "http://via.example.net"},
        {"www.example.com/http://x",   "http://www.example.com/http://x"},
        // A name without its colon, or a colon after something else.
        {"http//example.com",          "http://http//example.com"},
        {"localhost:8080/x",           "http://localhost:8080/x"},
        {"unknown:thing",              "http://unknown:thing"},
        {":80/x",                      "http://:80/x"},
        {" http://example.com",        "http:// http://example.com"},
        {"",                           "http://"},
        // Addresses that begin with a known protocol stay as they are.
        {"http://example.com",         "http://example.com"},
        {"HTTP://Example.com/A",       "HTTP://Example.com/A"},
        {"https://example.com",        "https://example.com"},
        {"ftps://example.com",         "ftps://example.com"},
        {"FtP://example.com",          "FtP://example.com"},
        {"file:///tmp/a.txt",          "file:///tmp/a.txt"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"ms-its:help.chm",            "ms-its:help.chm"},
        {"via:x",                      "via:x"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(QualifyUrl(c.address, "http://"), QString(c.qualified));
    }
}

TEST(QualifyUrl, ComponentPrefixesWithItsDefaultProtocol)
{
    TDownloader downloader;
    downloader.setDefaultProtocol("ftp://");
    EXPECT_EQ(downloader.QualifyUrl("example.com/a"), "ftp://example.com/a");
    EXPECT_EQ(downloader.QualifyUrl("https://example.com/a"), "https://example.com/a");

    downloader.setDefaultProtocol("");
    EXPECT_EQ(downloader.defaultProtocol(), "http://");
    EXPECT_EQ(downloader.QualifyUrl(""), "http://");
}

} // namespace
