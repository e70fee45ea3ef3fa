// An address read once, as libcurl reads it, and the decisions of a request
// that take its parts (origins and proxies have their tables beside their
// other rows): strict transport, the host asked for credentials and noted
// with cookies.
#include "hstsstore.h"
#include "httpextras.h"
#include "httptestserver.h"
#include "parsedurl.h"
#include "recordingcallback.h"
#include "transportsettings.h"
#include "utf8locale.h"

#include <gtest/gtest.h>
#include <optional>

using namespace korva::platform;
using namespace korva::test;
using korva::net::ParsedUrl;

namespace
{

TEST(ParsedUrl, PartsAsLibcurlReadsThem)
{
    // Kept alive for the whole test: libcurl's conversion of international names goes by the
    // character set of the current locale, and the bücher and faß rows are written in UTF-8.
    const Utf8Locale utf8;
    struct Case {
        const char* url;
        const char* scheme; // empty: refused
        const char* host;
        // The port written in the address, or else the scheme's default, such as 990 for ftps. It
        // is 0 for korva and file, which have no default here, and for refused addresses.
        int port;
        // Stays percent-encoded, with the colon as written: "u:" has an empty password, while
        // "user" has no password part at all.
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
        // Takes the raw address rather than the parsed parts, so each row also checks that both
        // functions accept and refuse the same input.
        EXPECT_EQ(ParsedUrl::withoutCredentials(c.url), c.withoutCredentials);
    }
    // hostName() drops the brackets that host keeps around an IPv6 address; another name comes out
    // as it stands in host, in lower case.
    EXPECT_EQ(ParsedUrl::of("http://[::1]:8080/").hostName(), "::1");
    EXPECT_EQ(ParsedUrl::of("http://H.example/").hostName(), "h.example");
}

// Strict transport goes by the scheme and port as libcurl reads them.
TEST(ParsedUrl, StrictTransportPoliciesGoByThePortLibcurlConnectsTo)
{
    const Utf8Locale utf8;
    struct Case {
        const char* url;
        // 0 stands for the scheme's own default port, so https with 443 and http with 80 both give
        // 0, while http with 443 gives 443. No value means that strict transport does not apply:
        // ftp, or an address that is refused.
        std::optional<int> port;
    };
    // clang-format off
    const Case cases[] = {
        {"HTTPS://BÜCHER.example:443/", 0},
        {"http://h:80/",                0},
        {"http://h:443/",               443},
        {"https://[::1]:8443/",         8443},
        {"ftp://h/",                    std::nullopt},
        {"http://h:99999/",             std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(hstsEntryPort(c.url), c.port);
    }
}

// The host that ~/.netrc is asked for and the cookie jar notes is the one
// libcurl connects to and keeps cookies under: an international name in its
// ACE form, as wget reads ~/.netrc.
TEST(ParsedUrl, CredentialsAndCookiesAreKeptForTheHostLibcurlConnectsTo)
{
    // Plays the proxy, so the request for münchen.de needs no name lookup and reaches this server
    // with the full address as its target.
    HttpTestServer proxy;
    proxy.route("*", [](const Request& r) {
        // The first request comes without credentials and gets the 401 that makes the client look
        // for them; the repeated one carries them and receives the cookie.
        if (!r.hasHeader("Authorization")) {
            Reply reply = Reply::text("who?");
            reply.status = 401;
            reply.addHeader("WWW-Authenticate", "Basic realm=\"r\"");
            return reply;
        }
        Reply reply = Reply::text("through " + r.target);
        reply.addHeader("Set-Cookie", "k=v");
        return reply;
    });
    TransportSettings transport;
    transport.proxies = ProxyRules{proxy.url().mid(7).chopped(1).toUtf8(), {}, {}, {}};
    setTransportSettings(transport);
    HttpExtras extras;
    extras.cookies = true;
    // Shared ownership lets the test read the jar after extras has been handed to setHttpExtras().
    extras.cookieJar = std::make_shared<CookieJar>();
    QByteArrayList asked;
    // Notes the host it is asked about and fills in neither user nor password, which leaves them
    // to come from the callback object below.
    extras.completeCredentials = [&](const QByteArray& host, QByteArray&, QByteArray&) {
        asked.append(host);
    };
    setHttpExtras(extras);
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    cb->user = "u";
    cb->password = "p";
    const HRESULT started = startBinding(cb.get(), "http://münchen.de:8080/f");
    // The wait is skipped when the start failed, since no stop would follow it.
    EXPECT_TRUE(SUCCEEDED(started) && cb->waitStopped(30000));
    // Reset after the wait and before the checks: the hook refers to locals of this test, and the
    // ASSERT below can leave the function early. Later tests also start without this proxy.
    setHttpExtras({});
    setTransportSettings({});
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, "through http://xn--mnchen-3ya.de:8080/f");
    // One entry for two requests: the hook runs for the challenge and is not run again for the
    // answer.
    EXPECT_EQ(asked, QByteArrayList{"xn--mnchen-3ya.de"});
    const QHash<QByteArray, int> ports{{"xn--mnchen-3ya.de", 8080}};
    EXPECT_EQ(extras.cookieJar->requestedPorts(), ports);
    const QByteArrayList cookies = extras.cookieJar->cookies();
    // Has to stop the test on failure, because cookies[0] is read next.
    ASSERT_EQ(cookies.size(), 1);
    // The domain is the first tab-separated field of a libcurl cookie line. Including the tab
    // rules out a longer name that merely begins the same way.
    EXPECT_TRUE(cookies[0].startsWith("xn--mnchen-3ya.de\t")) << cookies[0].constData();
}

} // namespace
