// The proxy the download component hands to the Internet services when it is
// loaded, and takes back when it is destroyed.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "httptestserver.h"
#include "internetoptions.h"
#include "proxysettings.h"
#include "tinyproxyserver.h"

#include <QBuffer>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

const QString agentPrefix = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) ";

// Internet services that only write down how they are called.
class RecordedInternet
{
public:
    // One text per call, in the order of the calls, so a comparison also checks their sequence.
    QStringList calls;

    // The functions hold a pointer to this object, so it has to outlive whatever keeps them; the
    // test declares it before the downloader, which calls them again when it is destroyed.
    InternetServices services()
    {
        InternetServices fake;
        fake.open = [this](const char* agent, DWORD accessType, const char* proxy,
                           const char* bypass, DWORD flags) {
            calls << QStringLiteral("open \"%1\" type %2 proxy %3 bypass %4 flags %5")
                         .arg(QString::fromUtf8(agent))
                         .arg(accessType)
                         .arg(proxy ? "set" : "none")
                         .arg(bypass ? "set" : "none")
                         .arg(flags);
            return handle;
        };
        fake.setOption = [this](HINTERNET h, DWORD option, void* buffer, DWORD length) {
            calls << (h == handle ? describeOption(option, buffer, length) : "unknown handle");
            return BOOL{1};
        };
        fake.closeHandle = [this](HINTERNET h) {
            calls << (h == handle ? "close" : "close of an unknown handle");
            return BOOL{1};
        };
        return fake;
    }

private:
    static QString describeOption(DWORD option, const void* buffer, DWORD length)
    {
        if (option != INTERNET_OPTION_PER_CONNECTION_OPTION)
            return QStringLiteral("option %1 buffer %2 length %3")
                .arg(option)
                .arg(buffer ? "set" : "none")
                .arg(length);
        const auto* list = static_cast<const INTERNET_PER_CONN_OPTION_LISTA*>(buffer);
        // Size and structure are checked before a pointer in the list is followed. The count must
        // be exactly three since the code below reads o[0] to o[2], and pszConnection must be
        // null, which in WinINet stands for the LAN settings.
        if (!list || length != sizeof *list || list->dwSize != sizeof *list ||
            list->pszConnection || list->dwOptionCount != 3 || !list->pOptions)
            return QStringLiteral("malformed option list");
        const INTERNET_PER_CONN_OPTIONA* o = list->pOptions;
        // The three options are expected in this order; null strings are turned away here since
        // the text below needs both.
        if (o[0].dwOption != INTERNET_PER_CONN_FLAGS ||
            o[1].dwOption != INTERNET_PER_CONN_PROXY_SERVER ||
            o[2].dwOption != INTERNET_PER_CONN_PROXY_BYPASS || !o[1].Value.pszValue ||
            !o[2].Value.pszValue)
            return QStringLiteral("unexpected options");
        // The server and the bypass list go into one arg call, which fills both places at once;
        // with two calls, a %3 inside the server text would be taken for the next place.
        return QStringLiteral("LAN options flags %1 server \"%2\" bypass \"%3\"")
            .arg(o[0].Value.dwValue)
            .arg(QString::fromUtf8(o[1].Value.pszValue), QString::fromUtf8(o[2].Value.pszValue));
    }

    int token = 0;
    HINTERNET handle = &token;
};

// The calls of one hand-over of proxy, opened with agent.
QStringList setProxyCalls(const QString& agent, const QString& proxy)
{
    // A session is opened, the list is set, a second option follows without data, and the session
    // is closed. Taking the proxy back is the same sequence with an empty agent and an empty
    // server, the flags and the bypass text unchanged.
    return {"open \"" + agent + "\" type 1 proxy none bypass none flags 0",
            "LAN options flags 3 server \"" + proxy + "\" bypass \"<Download>\"",
            "option 37 buffer none length 0", "close"};
}

// Clears the Internet options on both sides of each test, so a proxy left by one cannot send the
// next one's downloads elsewhere.
class ProxyTest : public EngineTest
{
protected:
    void SetUp() override
    {
        platform::resetInternetOptions();
    }
    void TearDown() override
    {
        platform::resetInternetOptions();
    }
};

// The server name matters at load but not at destruction: with an empty one nothing is handed
// over, and yet the taking back is done as long as AutoLoadProxy is still set.
TEST_F(ProxyTest, SettingsAreHandedOverAtLoadAndTakenBackAtDestruction)
{
    const QString agent = agentPrefix + "Korvalink/1";
    const QStringList takenBack = setProxyCalls("", "");
    // clang-format off
    const struct {
        const char* what;
        bool autoLoadProxy;
        QString server;
        qint32 port;
        // Written into the component between Loaded and its destruction; the destructor goes by
        // this value and not by what happened at load.
        bool autoLoadProxyAfterLoad;
        QStringList atLoad;
        QStringList atDestruction;
    } cases[] = {
        {"not asked for",           false, "proxy.example", 3128, false, {},                                         {}},
        {"no server",               true,  "",              3128, true,  {},                                         takenBack},
        {"server and port",         true,  "proxy.example", 3128, true,  setProxyCalls(agent, "proxy.example:3128"), takenBack},
        {"port 0",                  true,  "proxy.example", 0,    true,  setProxyCalls(agent, "proxy.example:0"),    takenBack},
        // The settings are read at the two moments only.
        {"switched off after load", true,  "proxy.example", 8080, false, setProxyCalls(agent, "proxy.example:8080"), {}},
        {"switched on after load",  false, "proxy.example", 8080, true,  {},                                         takenBack},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedInternet internet;
        auto downloader = std::make_unique<TDownloader>();
        downloader->ProxySettings.setInternetServices(internet.services());
        downloader->UserAgent = "Korvalink/1";
        downloader->ProxySettings.AutoLoadProxy = c.autoLoadProxy;
        downloader->ProxySettings.Server = c.server;
        downloader->ProxySettings.Port = c.port;
        downloader->Loaded();
        EXPECT_EQ(internet.calls, c.atLoad);

        internet.calls.clear();
        downloader->ProxySettings.AutoLoadProxy = c.autoLoadProxyAfterLoad;
        // Destroys the component while internet is still there to record the calls.
        downloader.reset();
        EXPECT_EQ(internet.calls, c.atDestruction);
    }
}

// Real downloads through tinyproxy, which marks every request it forwards.
class ProxyDownload : public ProxyTest
{
protected:
    TinyproxyServer proxy;
    HttpTestServer server;

    void SetUp() override
    {
        ProxyTest::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no download is
        // tried without a proxy.
        ASSERT_TRUE(proxy.ok()) << qPrintable(proxy.errorString());
        server.route("/file", Reply::text("file body"));
    }

    std::unique_ptr<TDownloader> withProxy()
    {
        auto downloader = std::make_unique<TDownloader>();
        downloader->ProxySettings.AutoLoadProxy = true;
        downloader->ProxySettings.Server = "127.0.0.1";
        downloader->ProxySettings.Port = proxy.port();
        downloader->Loaded();
        return downloader;
    }

    // Downloads url with downloader; answers whether the request came through
    // the proxy.
    bool throughProxy(TDownloader& downloader, const QString& url)
    {
        // Makes the first request read below the one of this download.
        server.clearRequests();
        // Doubles as the sign of completion: it gets a value even for a null stream, so a failed
        // download ends the wait and is then reported by the checks.
        std::optional<QByteArray> data;
        HRESULT result = E_PENDING;
        downloader.OnComplete = [&](TBSCB*, const TMemoryStreamPtr& stream, HRESULT r) {
            data = stream ? stream->data() : QByteArray();
            result = r;
        };
        downloader.StartDownload(url);
        EXPECT_TRUE(runEventsUntil([&] { return data.has_value(); })) << qPrintable(url);
        // The callback holds references to locals of this function and must be gone before it
        // returns.
        downloader.OnComplete = nullptr;
        EXPECT_EQ(result, S_OK) << qPrintable(url);
        EXPECT_EQ(data, QByteArray("file body")) << qPrintable(url);
        const QList<Request> requests = server.requests();
        return !requests.isEmpty() && requests.first().hasHeader("X-Tinyproxy");
    }
};

TEST_F(ProxyDownload, DownloadsGoThroughTheProxyUntilTheComponentIsDestroyed)
{
    const QString url = server.url("/file");
    auto downloader = withProxy();
    EXPECT_TRUE(throughProxy(*downloader, url));
    EXPECT_TRUE(proxy.log().contains(url.toUtf8())) << proxy.log().toStdString();
    downloader.reset();

    // A second component that names no proxy; were the settings of the first still in force, this
    // download would carry the mark too.
    TDownloader plain;
    plain.Loaded();
    EXPECT_FALSE(throughProxy(plain, url));
}

// An environment variable set for the life of the object, then restored.
class ScopedEnvironment
{
public:
    // The old value is read in the member initialisers, before the body overwrites it. The name is
    // kept as a pointer, so it must outlive the object, as a literal does.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so had_
        // decides which of the two is restored.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST_F(ProxyDownload, HostExemptedByTheUsersNoProxyGoesDirect)
{
    // Set before the component loads and, being declared first, restored after it is destroyed.
    ScopedEnvironment noProxy("no_proxy", "localhost");
    const QString byAddress = server.url("/file");
    // Works on a copy, since replace changes the string it is called on. The exemption goes by the
    // host as written, so the same server is still reached through the proxy when named as
    // 127.0.0.1.
    const QString byName = QString(byAddress).replace("127.0.0.1", "localhost");
    auto downloader = withProxy();
    EXPECT_FALSE(throughProxy(*downloader, byName));
    EXPECT_TRUE(throughProxy(*downloader, byAddress));
}

} // namespace
