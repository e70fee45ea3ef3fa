// TLS, HSTS and proxy settings: the HSTS database's lines, the proxy rules, and
// what the settings do to real requests.
#include "hstsstore.h"
#include "httpextras.h"
#include "httptestserver.h"
#include "proxyrules.h"
#include "recordingcallback.h"
#include "transportsettings.h"
#include "utf8locale.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::platform;
using namespace korva::test;

namespace
{

// Runs one request to its end and returns its final result. A request that cannot start returns
// that error at once and leaves *body untouched; otherwise *body gets whatever arrived, whether or
// not the request succeeded.
HRESULT fetch(const QString& url, QByteArray* body = nullptr)
{
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    const HRESULT started = startBinding(cb.get(), url);
    if (FAILED(started))
        return started;
    // EXPECT and not ASSERT, because the fatal gtest macros can only be used in functions that
    // return void. After a timeout the test is marked failed and the callback's result is still
    // read.
    EXPECT_TRUE(cb->waitStopped(30000)) << qPrintable(url);
    if (body)
        *body = cb->body;
    return cb->result;
}

// Sets transport settings for one test and puts the defaults back after it.
struct ScopedTransport {
    explicit ScopedTransport(const TransportSettings& settings)
    {
        setTransportSettings(settings);
    }
    ~ScopedTransport()
    {
        // A default-constructed value is set, not the settings in force before, so two of these
        // must not be nested in the hope of getting the outer one back.
        setTransportSettings({});
    }
};

// Defaults except for the authority file, so requests to the test server can verify its
// certificate.
TransportSettings trustingTestCa()
{
    TransportSettings s;
    s.caFile = HttpTestServer::caCertificatePath();
    return s;
}

} // namespace

// Each line is parsed alone first, then two entries are formatted and parsed back. A line holds
// host, port, subdomain flag, creation time and max-age, split by tabs or spaces.
TEST(HstsFile, LinesAsTheDatabaseHoldsThem)
{
    // An entry of nullopt means the line must give nothing: comments, missing or non-numeric
    // fields, a negative max-age, a port above 65535, and IP addresses. 1.2.3.example only looks
    // like an address and is kept.
    struct Case {
        const char* line;
        std::optional<HstsEntry> entry;
    };
    // clang-format off
    const Case cases[] = {
        {"example.com\t0\t1\t1700000000\t31536000", HstsEntry{"example.com", 0, true, 1700000000, 31536000}},
        {"  Upper.EXAMPLE 8443 0 5 10",             HstsEntry{"upper.example", 8443, false, 5, 10}},
        {"sub.example\t0\t2\t5\t10",                HstsEntry{"sub.example", 0, true, 5, 10}},
        {"extra.example 0 0 5 10 trailing words",   HstsEntry{"extra.example", 0, false, 5, 10}},
        {"# <hostname>\t<port>\t...",               std::nullopt},
        {"",                                        std::nullopt},
        {"short.example 0 0 5",                     std::nullopt},
        {"neg.example 0 0 5 -10",                   std::nullopt},
        {"word.example 0 0 five 10",                std::nullopt},
        {"port.example 70000 0 5 10",               std::nullopt},
        {"192.168.1.1 0 0 5 10",                    std::nullopt},
        {"[::1] 0 0 5 10",                          std::nullopt},
        {"1.2.3.example 0 0 5 10",                  HstsEntry{"1.2.3.example", 0, false, 5, 10}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The whole entry is compared, which also pins the normalising: the host comes back in
        // lower case, a flag of 2 counts as true, and words after the fifth field are dropped.
        EXPECT_EQ(parseHstsLine(c.line), c.entry);
    }
    // The two entries differ in every field, so a swapped or lost column shows.
    const QList<HstsEntry> entries = {{"a.example", 0, true, 1, 2},
                                      {"b.example", 8443, false, 3, 4}};
    const QByteArray text = formatHstsFile(entries);
    EXPECT_TRUE(
        text.startsWith("# HSTS 1.0 Known Hosts database for GNU Wget.\n"
                        "# Edit at your own risk.\n"
                        "# <hostname>\t<port>\t<incl. subdomains>\t<created>\t<max-age>\n"));
    EXPECT_TRUE(text.endsWith("a.example\t0\t1\t1\t2\nb.example\t8443\t0\t3\t4\n"));
    // The round trip also needs the parser to pass over the three header lines that the formatter
    // writes.
    EXPECT_EQ(parseHstsFile(text), entries);
}

TEST(ProxyRules, ProxyPerSchemeAndNoProxyDomains)
{
    // Must be in place before the cases with an international host are looked up, and lasts until
    // the test ends.
    const Utf8Locale utf8;
    ProxyRules rules;
    // A different value for each scheme, so the answer shows which rule was used.
    rules.httpProxy = "hp:1";
    rules.httpsProxy = "sp:2";
    rules.ftpProxy = "fp:3";
    // An empty proxy means none is chosen: the host is exempt, the scheme has no proxy, as with
    // file, or the URL is unusable, as with port 99999.
    struct Case {
        const char* url;
        const char* noProxy;
        const char* proxy;
    };
    // clang-format off
    const Case cases[] = {
        {"http://www.example.com/",  "",                   "hp:1"},
        {"https://www.example.com/", "",                   "sp:2"},
        {"ftp://www.example.com/",   "",                   "fp:3"},
        {"file:///tmp/x",            "",                   ""},
        {"http://example.com/",      "example.com",        ""},
        {"http://www.example.com/",  "example.com",        ""},
        {"http://WWW.Example.COM/",  "EXAMPLE.com",        ""},
        {"http://badexample.com/",   "example.com",        "hp:1"},
        {"http://www.example.com/",  ".example.com",       ""},
        {"http://example.com/",      ".example.com",       "hp:1"},
        {"http://example.com/",      "other.org, example.com", ""},
        {"http://example.com/",      "*",                  "hp:1"},
        {"http://example.com:8080/", "example.com:8080",   "hp:1"},
        {"http://127.0.0.1/",        "0.0.1",              ""},
        {"http://127.0.0.1/",        "127.0.0.0/8",        "hp:1"},
        {"http://example.com/",      " , ,",               "hp:1"},
        // The host libcurl connects to: ACE, IPv6 without its brackets.
        {"http://bücher.example/",        "xn--bcher-kva.example", ""},
        {"HTTPS://BÜCHER.example:443/",   "xn--bcher-kva.example", ""},
        {"http://xn--bcher-kva.example/", "bücher.example",        "hp:1"},
        {"https://[::1]:8443/",           "::1",                   ""},
        {"http://[::1]/",                 "1",                     "hp:1"},
        {"http://h:99999/",               "",                      ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " no_proxy=" + c.noProxy);
        // Only the exemptions change from case to case. A list of blanks and commas must exempt
        // nothing, and blanks around a name must not keep it from matching.
        rules.noProxy = splitNoProxy(c.noProxy);
        EXPECT_EQ(chooseProxy(rules, c.url), QByteArray(c.proxy));
    }
}

// Pinning, revocation lists and authority files change what a TLS request
// ends with; each failure is one the caller can tell apart.
TEST(TransportSettings, TlsChecksEndRequestsAsSettingsSay)
{
    HttpTestServer server(TlsMode::Valid);
    server.route("/t", Reply::text("tls"));
    // Fields left empty stay unset in the settings, so each failing case departs from the trusted
    // one in a single value.
    struct Case {
        const char* name;
        QString caFile;
        QString pinned;
        QString crlFile;
        TlsProtocol protocol;
        HRESULT result;
    };
    const QString ca = HttpTestServer::caCertificatePath();
    // Used with the right authority file, so that the pin alone can be what ends the request.
    const QString wrongPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    // clang-format off
    const Case cases[] = {
        {"trusted",             ca,             {},       {},             TlsProtocol::Auto,    S_OK},
        {"TLS 1.2 or later",    ca,             {},       {},             TlsProtocol::TlsV1_2, S_OK},
        {"forward secrecy",     ca,             {},       {},             TlsProtocol::ForwardSecret, S_OK},
        {"no such CA file",     "/nonexistent", {},       {},             TlsProtocol::Auto,    INET_E_SECURITY_PROBLEM},
        {"another key pinned",  ca,             wrongPin, {},             TlsProtocol::Auto,    INET_E_SECURITY_PROBLEM},
        {"no such CRL file",    ca,             {},       "/nonexistent", TlsProtocol::Auto,    E_INVALIDARG},
        {"SSL 3 alone",         ca,             {},       {},             TlsProtocol::SslV3,   resultTlsFailed},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportSettings s;
        s.caFile = c.caFile;
        s.pinnedPublicKey = c.pinned;
        s.crlFile = c.crlFile;
        s.protocol = c.protocol;
        // Made inside the loop, so the defaults are back before the next case sets its own values.
        ScopedTransport applied(s);
        // A refused authority file and a refused pin share one result, while a missing revocation
        // list and a failed protocol choice each have their own. The result may come from the
        // start or from the end of the request, as fetch() returns either.
        EXPECT_EQ(fetch(server.url("/t")), c.result);
    }
}

// A policy an answer sets is kept under the server's port, sends later plain
// requests to that port over TLS, is written in the database's format beside
// the entries read, and ends when an answer says max-age=0.
TEST(HstsStore, PoliciesGoThroughLibcurlAndBackToTheFile)
{
    HttpTestServer server(TlsMode::Valid);
    Reply sets = Reply::text("secure");
    sets.addHeader("Strict-Transport-Security", "max-age=1000; includeSubDomains");
    server.route("/set", sets);
    Reply ends = Reply::text("ended");
    ends.addHeader("Strict-Transport-Security", "max-age=0");
    server.route("/end", ends);
    server.route("/plain", Reply::text("upgraded"));
    // Plain http on the port that speaks TLS: the request can succeed only if it is upgraded
    // first.
    const QString plainUrl = QStringLiteral("http://localhost:%1/plain").arg(server.port());

    QTemporaryDir dir;
    const QString path = dir.filePath("hsts");
    // Created at 1700000000 with a max-age of 1000, this entry has long run out, yet it is
    // expected to stay in the store and be written back.
    const QByteArray other = "other.example\t0\t0\t1700000000\t1000\n";
    {
        // The block closes the file, and so flushes it, before the store reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# comment\n" + other);
    }
    HstsStore& store = HstsStore::instance();
    store.load(path);
    TransportSettings s = trustingTestCa();
    s.hsts = true;
    ScopedTransport applied(s);

    // Without a policy the plain request reaches a TLS port and fails.
    EXPECT_TRUE(FAILED(fetch(plainUrl)));
    // A failed request must not mark the store as changed.
    EXPECT_FALSE(store.changed());

    // Taken before the request, so the policy's own creation time can be slightly later; the check
    // on the expiry allows 3 seconds for that.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(fetch(server.url("/set")), S_OK);
    // Fatal, since the lines below rely on the learned entry standing last, after the one read
    // from the file.
    ASSERT_EQ(store.entries().size(), 2);
    const HstsEntry learned = store.entries().last();
    EXPECT_EQ(learned.host, "localhost");
    EXPECT_EQ(learned.port, server.port());
    EXPECT_TRUE(learned.includeSubdomains);
    EXPECT_NEAR(double(learned.expiry()), double(before + 1000), 3.0);

    QByteArray body;
    // The same URL that failed above now succeeds, and the only thing that changed in between is
    // the learned policy.
    EXPECT_EQ(fetch(plainUrl, &body), S_OK);
    EXPECT_EQ(body, "upgraded");

    ASSERT_TRUE(store.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The file is rewritten from the entries alone, so the comment line it began with is not
    // carried over.
    EXPECT_EQ(written, formatHstsFile(store.entries()));
    EXPECT_TRUE(written.contains(other));
    // Saving clears the changed mark, which lets the next check tie a new mark to the request for
    // /end.
    EXPECT_FALSE(store.changed());

    EXPECT_EQ(fetch(server.url("/end")), S_OK);
    EXPECT_TRUE(store.changed());
    // The learned policy is gone and the entry from the file is untouched.
    EXPECT_EQ(store.entries(), QList<HstsEntry>{*parseHstsLine(other)});
    store.load(QString());
}

// What the process's settings were read as stays readable after a setter has
// made new ones (the value read is a copy, not a view of the old one).
TEST(TransportSettings, AValueReadOutlivesTheNextSetter)
{
    const TransportSettings saved = transportSettings();
    const HttpExtras savedExtras = httpExtras();
    TransportSettings first = saved;
    first.caFile = QStringLiteral("/first/ca.pem");
    setTransportSettings(first);
    HttpExtras firstExtras = savedExtras;
    firstExtras.referer = "http://first.example/";
    setHttpExtras(firstExtras);

    // Bound by reference on purpose. A returned copy lives on until the end of the test, whereas a
    // reference into the shared settings would show the next setter's values or dangle.
    const auto& readTransport = transportSettings();
    const auto& readExtras = httpExtras();
    // These calls are both the later setters under test and the clean-up, so the old settings are
    // back even if an expectation below fails.
    setTransportSettings(saved);
    setHttpExtras(savedExtras);

    EXPECT_EQ(readTransport.caFile, QStringLiteral("/first/ca.pem"));
    EXPECT_EQ(readExtras.referer, QByteArray("http://first.example/"));
}
