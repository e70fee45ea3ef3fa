// An address read once, as libcurl reads it.
#include "parsedurl.h"
#include "utf8locale.h"

#include <gtest/gtest.h>

using namespace korva::test;
using korva::net::ParsedUrl;

namespace
{

TEST(ParsedUrl, PartsAsLibcurlReadsThem)
{
    const Utf8Locale utf8;
    struct Case {
        const char* url;
        const char* scheme; // empty: refused
        const char* host;
        int port;
        const char* userInfo;
        const char* withoutCredentials;
    };
    // clang-format off
    const Case cases[] = {
        {"http://h/a",                        "http",   "h",                     80,   "",            "http://h/a"},
        {"HTTP://Example.COM:80/x",           "http",   "example.com",           80,   "",            "http://Example.COM:80/x"},
        {"https://bücher.example/p",          "https",  "xn--bcher-kva.example", 443,  "",            "https://xn--bcher-kva.example/p"},
        {"https://BÜCHER.example/p",          "https",  "xn--bcher-kva.example", 443,  "",            "https://xn--bcher-kva.example/p"},
        {"https://xn--bcher-kva.example/p",   "https",  "xn--bcher-kva.example", 443,  "",            "https://xn--bcher-kva.example/p"},
        {"http://%E4%B8%AD.example/",         "http",   "xn--fiq.example",       80,   "",            "http://xn--fiq.example/"},
        {"http://faß.de/",                    "http",   "xn--fa-hia.de",         80,   "",            "http://xn--fa-hia.de/"},
        // Not a name libcurl can turn into ACE (nor connect to): as written.
        {"http://a\xff.Example/",             "http",   "a\xff.example",         80,   "",            "http://a\xff.Example/"},
        {"http://[::1]:8080/x",               "http",   "[::1]",                 8080, "",            "http://[::1]:8080/x"},
        {"http://[FE80::1]/",                 "http",   "[fe80::1]",             80,   "",            "http://[FE80::1]/"},
        {"http://[fe80::1%25eth0]/",          "http",   "[fe80::1%25eth0]",      80,   "",            "http://[fe80::1%25eth0]/"},
        {"https://h:8443/",                   "https",  "h",                     8443, "",            "https://h:8443/"},
        {"http://h:/x",                       "http",   "h",                     80,   "",            "http://h/x"},
        {"ftp://h/f",                         "ftp",    "h",                     21,   "",            "ftp://h/f"},
        {"ftps://h/f",                        "ftps",   "h",                     990,  "",            "ftps://h/f"},
        {"Korva://h/",                        "korva",  "h",                     0,    "",            "korva://h/"},
        {"file:///tmp/x",                     "file",   "",                      0,    "",            "file:///tmp/x"},
        {"http://u%40x:p%3Aw@h/a",            "http",   "h",                     80,   "u%40x:p%3Aw", "http://h/a"},
        {"http://u:@h/",                      "http",   "h",                     80,   "u:",          "http://h/"},
        {"http://:p@h/",                      "http",   "h",                     80,   ":p",          "http://h/"},
        {"http://user@h/",                    "http",   "h",                     80,   "user",        "http://h/"},
        // Without a scheme, as a request guesses it.
        {"h.example/x",                       "http",   "h.example",             80,   "",            "http://h.example/x"},
        {"ftp.example/x",                     "ftp",    "ftp.example",           21,   "",            "ftp://ftp.example/x"},
        // Refused: a space, a port past 65535, no host, a backslash.
        {"not an address",                    "",       "",                      0,    "",            ""},
        {"http://h:99999/",                   "",       "",                      0,    "",            ""},
        {"http://",                           "",       "",                      0,    "",            ""},
        {"http://h\\x/",                      "",       "",                      0,    "",            ""},
        {"",                                  "",       "",                      0,    "",            ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const ParsedUrl parsed = ParsedUrl::of(c.url);
        EXPECT_EQ(parsed.valid, *c.scheme != '\0');
        EXPECT_EQ(parsed.scheme, c.scheme);
        EXPECT_EQ(parsed.host, c.host);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.userInfo, c.userInfo);
        EXPECT_EQ(ParsedUrl::withoutCredentials(c.url), c.withoutCredentials);
    }
    EXPECT_EQ(ParsedUrl::of("http://[::1]:8080/").hostName(), "::1");
    EXPECT_EQ(ParsedUrl::of("http://H.example/").hostName(), "h.example");
}

} // namespace
