// Where a binding's credentials go: a server's to the origin that asked for
// them, a proxy's to the proxy whatever the origin; and the origins compared.
#include "httptestserver.h"
#include "originscope.h"
#include "recordingcallback.h"
#include "transportsettings.h"
#include "utf8locale.h"

#include <gtest/gtest.h>

using korva::platform::ComPtr;
using namespace korva::platform;
using namespace korva::test;

namespace
{

TEST(OriginScope, OriginsAndTheLinesBoundToThem)
{
    const Utf8Locale utf8;
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // clang-format off
    const Case cases[] = {
        {"http://h/a",            "http://H:80/b?q",      true},
        {"https://h/",            "https://h:443/x",      true},
        {"ftp://u:p@h/f",         "ftp://h:21/",          true},
        {"http://h/",             "http://h:8080/",       false},
        {"http://h/",             "https://h/",           false},
        {"http://127.0.0.1/",     "http://127.0.0.2/",    false},
        {"http://h.example/",     "http://www.h.example/", false},
        {"not an address",        "not an address",       false},
        // The host and port libcurl connects to.
        {"http://bücher.example/a",  "http://xn--bcher-kva.example:80/b", true},
        {"https://BÜCHER.example/",  "https://xn--bcher-kva.example/",    true},
        {"http://faß.de/",           "http://fass.de/",                   false},
        {"http://[::1]:8080/a",      "http://[0:0::1]:8080/b",            true},
        {"http://[::1]/",            "http://[::1]:8080/",                false},
        {"http://[FE80::1]/",        "http://[fe80::1]:80/",              true},
        {"http://[fe80::1%25eth0]/", "http://[fe80::1%25eth1]/",          false},
        {"http://h:443/",            "https://h/",                        false},
        {"ftp://h/",                 "ftps://h/",                         false},
        {"http://u%40x:p@h/",        "http://h/",                         true},
        {"http://h:99999/",          "http://h:99999/",                   false},
        {"file:///a",                "file:///a",                         false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(sameOrigin(c.a, c.b), c.same);
        EXPECT_EQ(sameOrigin(c.b, c.a), c.same);
    }
    EXPECT_TRUE(isOriginBoundHeader(u"authorization: Bearer x"));
    EXPECT_TRUE(isOriginBoundHeader(u"Cookie:a=1"));
    EXPECT_FALSE(isOriginBoundHeader(u"Proxy-Authorization: Basic x"));
    EXPECT_FALSE(isOriginBoundHeader(u"X-Cookie: 1"));
    EXPECT_TRUE(isProxyBoundHeader(u"Proxy-Authorization: Basic x"));
    // A redirect within the origin keeps the address's credentials.
    EXPECT_EQ(withUserInfoOf("http://h/b%7E", "http://u:p%40@h:80/a"), "http://u:p%40@h/b%7E");
    EXPECT_EQ(withUserInfoOf("http://h:81/b", "http://u:p@h/a"), "http://h:81/b");
    EXPECT_EQ(withUserInfoOf("http://v:q@h/b", "http://u:p@h/a"), "http://v:q@h/b");
    EXPECT_EQ(withUserInfoOf("http://xn--bcher-kva.example/b", "http://u:p%3A@bücher.example/a"),
              "http://u:p%3A@xn--bcher-kva.example/b");
    EXPECT_EQ(withUserInfoOf("http://[::1]:81/b", "http://u:p@[::1]:81/a"),
              "http://u:p@[::1]:81/b");
    EXPECT_EQ(withUserInfoOf("http://[::1]/b", "http://u:p@[::1]:81/a"), "http://[::1]/b");
    EXPECT_EQ(withUserInfoOf("http://fass.de/b", "http://u:p@faß.de/a"), "http://fass.de/b");
}

// The scriptable server as a proxy that asks for Basic credentials: once
// given, they go with every request through it, to any origin.
TEST(CredentialScope, AProxysCredentialsFollowARedirectToAnotherOrigin)
{
    HttpTestServer proxy;
    proxy.route("*", [](const Request& r) {
        if (r.header("Proxy-Authorization") != "Basic " + QByteArray("korva:pa55").toBase64()) {
            Reply reply = Reply::text("who?");
            reply.status = 407;
            reply.addHeader("Proxy-Authenticate", "Basic realm=\"proxy\"");
            return reply;
        }
        if (r.path() == "/go")
            return Reply::redirect(302, "http://127.0.0.2:9/f");
        return Reply::text("through " + r.target);
    });
    TransportSettings settings;
    settings.proxies = ProxyRules{proxy.url().mid(7).chopped(1).toUtf8(), {}, {}, {}};
    setTransportSettings(settings);
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    cb->user = "korva";
    cb->password = "pa55";
    const HRESULT started = startBinding(cb.get(), "http://127.0.0.1:8/go");
    EXPECT_TRUE(SUCCEEDED(started) && cb->waitStopped(30000));
    setTransportSettings({});
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, "through http://127.0.0.2:9/f");
    // The server behind the proxy never sees them.
    for (const Request& r : proxy.requests())
        EXPECT_FALSE(r.hasHeader("Authorization"));
}

} // namespace
