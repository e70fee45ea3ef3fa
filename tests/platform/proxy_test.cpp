// Bindings through a real proxy, chosen by the process's Internet options.
#include "httptestserver.h"
#include "internetoptions.h"
#include "recordingcallback.h"
#include "tinyproxyserver.h"

#include <gtest/gtest.h>

using korva::platform::ComPtr;
using namespace korva::test;

namespace
{

// Sends flags, server and bypass list as one option list, so they change together. The handle is
// closed before returning, yet the callers expect the options to hold for later bindings, hence
// the ResetOptions in each test.
void setProxyOptions(const QByteArray& server, const QByteArray& bypass, DWORD flags)
{
    // pszValue is a non-const pointer, so it gets writable copies, which must live until
    // InternetSetOptionA has read the list.
    QByteArray serverText = server;
    QByteArray bypassText = bypass;
    INTERNET_PER_CONN_OPTIONA entries[3];
    entries[0].dwOption = INTERNET_PER_CONN_FLAGS;
    entries[0].Value.dwValue = flags;
    entries[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    entries[1].Value.pszValue = serverText.data();
    entries[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    entries[2].Value.pszValue = bypassText.data();
    INTERNET_PER_CONN_OPTION_LISTA list{sizeof list, nullptr, 3, 0, entries};
    HINTERNET handle = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(handle);
    EXPECT_TRUE(
        InternetSetOptionA(handle, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
    EXPECT_TRUE(InternetSetOptionA(handle, INTERNET_OPTION_REFRESH, nullptr, 0));
    EXPECT_TRUE(InternetCloseHandle(handle));
}

// Judges by what reached the server: the fetch counts as proxied when its first request carries
// the X-Tinyproxy header. The url must lead to the "via?" reply.
bool fetchedThroughProxy(HttpTestServer& server, const QString& url)
{
    // Without this, first() could be a request of an earlier fetch.
    server.clearRequests();
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    startBinding(cb.get(), url);
    EXPECT_TRUE(cb->waitStopped());
    EXPECT_EQ(cb->body, "via?");
    return !server.requests().isEmpty() && server.requests().first().hasHeader("X-Tinyproxy");
}

// As a destructor this also runs when a failed ASSERT leaves the test early, so no options leak
// into the next test.
struct ResetOptions {
    ~ResetOptions()
    {
        korva::platform::resetInternetOptions();
    }
};

} // namespace

TEST(Proxy, OptionsChooseProxyOrDirectPerHost)
{
    ResetOptions reset;
    TinyproxyServer proxy;
    ASSERT_TRUE(proxy.ok()) << qPrintable(proxy.errorString());
    HttpTestServer server;
    server.route("/p", Reply::text("via?"));
    const QString byAddress = server.url("/p");
    // The same server under a name: bypass entries are matched against the host as written in the
    // URL.
    const QString byName = QString(byAddress).replace("127.0.0.1", "localhost");

    setProxyOptions(proxy.address().toUtf8(), "<Download>", PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY);
    EXPECT_TRUE(fetchedThroughProxy(server, byAddress));
    EXPECT_TRUE(proxy.log().contains("127.0.0.1"));

    setProxyOptions(proxy.address().toUtf8(), "<local>", PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY);
    EXPECT_FALSE(fetchedThroughProxy(server, byName)) << "a name without a dot is local";
    EXPECT_TRUE(fetchedThroughProxy(server, byAddress));

    setProxyOptions(proxy.address().toUtf8(), "127.0.0.*", PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY);
    EXPECT_FALSE(fetchedThroughProxy(server, byAddress));

    setProxyOptions("", "<Download>", PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY);
    EXPECT_FALSE(fetchedThroughProxy(server, byAddress)) << "an empty server goes direct";
}

TEST(Proxy, ProxyForReadsTheOptionList)
{
    ResetOptions reset;
    // With no options set there is no value at all; the empty text expected below means that
    // options are set and choose a direct connection.
    EXPECT_FALSE(korva::platform::proxyFor("http://a.example/").has_value());
    setProxyOptions("http=h1:1 https=h2:2", "", PROXY_TYPE_PROXY);
    EXPECT_EQ(korva::platform::proxyFor("http://a.example/"), QByteArray("h1:1"));
    EXPECT_EQ(korva::platform::proxyFor("https://a.example/"), QByteArray("h2:2"));
    // The list has no entry for ftp, so it goes direct rather than borrowing the http or https
    // one.
    EXPECT_EQ(korva::platform::proxyFor("ftp://a.example/"), QByteArray(""));
    // Without PROXY_TYPE_PROXY in the flags the server text is ignored.
    setProxyOptions("h:3128", "", PROXY_TYPE_DIRECT);
    EXPECT_EQ(korva::platform::proxyFor("http://a.example/"), QByteArray(""));
    EXPECT_FALSE(InternetSetOptionA(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0));
}
