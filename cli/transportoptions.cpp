/*
 * Turns the parsed options and the environment into one set of transport settings, with given
 * options winning over environment variables. The TransportOptions constructor works out the HSTS
 * path and the settings, then checks the database file and loads it into a store made for this
 * run. The destructor saves to the same path, so an empty hstsPath_ switches off both loading and
 * saving.
 */
#include "transportoptions.h"

#include "hstsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace korva::cli
{

namespace
{

using platform::TlsProtocol;

TlsProtocol protocolNamed(const QString& name)
{
    // clang-format off
    static const std::pair<const char*, TlsProtocol> names[] = {
        {"sslv2", TlsProtocol::SslV2},     {"sslv3", TlsProtocol::SslV3},
        {"tlsv1", TlsProtocol::TlsV1},     {"tlsv1_1", TlsProtocol::TlsV1_1},
        {"tlsv1_2", TlsProtocol::TlsV1_2}, {"tlsv1_3", TlsProtocol::TlsV1_3},
        {"pfs", TlsProtocol::ForwardSecret},
    };
    // clang-format on
    for (const auto& [text, protocol] : names)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return protocol;
    // A name outside the table, an empty one included, gives Auto without an error.
    return TlsProtocol::Auto;
}

// "DER" and its other name "ASN1" are libcurl's "DER"; anything else is PEM.
QString fileType(const QString& type)
{
    return type.compare("PEM", Qt::CaseInsensitive) == 0 ? QStringLiteral("PEM")
                                                         : QStringLiteral("DER");
}

// A command that is present wins even when its value is empty, so a startup file can blank out a
// proxy variable; the environment is read only when the command was never given.
QByteArray proxyVariable(const std::optional<QString>& command,
                         const QProcessEnvironment& environment, const char* name)
{
    return (command ? *command : environment.value(QLatin1String(name))).toLocal8Bit();
}

} // namespace

platform::TransportSettings transportSettingsFor(const GetOptions& options,
                                                 const QProcessEnvironment& environment)
{
    platform::TransportSettings s;
    s.caFile = !options.caCertificate.isEmpty() ? options.caCertificate
                                                : environment.value("SSL_CERT_FILE");
    s.caDirectory =
        !options.caDirectory.isEmpty() ? options.caDirectory : environment.value("SSL_CERT_DIR");
    s.clientCertificate = options.certificate;
    // Without a certificate the type keeps the default of the settings; the key below is treated
    // alike.
    if (!options.certificate.isEmpty())
        s.certificateType = fileType(options.certificateType);
    s.privateKey = options.privateKey;
    if (!options.privateKey.isEmpty())
        s.privateKeyType = fileType(options.privateKeyType);
    s.pinnedPublicKey = options.pinnedPublicKey;
    s.crlFile = options.crlFile;
    s.protocol = protocolNamed(options.secureProtocol);
    s.hsts = options.hsts;
    if (options.noProxy) {
        // Tested first, so --no-proxy wins even when --proxy is given too.
        s.proxies = platform::ProxyRules{};
    } else if (!options.proxy.isEmpty()) {
        // --proxy serves every address, whatever the proxy variables say.
        const QByteArray proxy = options.proxy.toUtf8();
        // One address for http, https and ftp, with an empty list of exceptions, so no_proxy is
        // not consulted either.
        s.proxies = platform::ProxyRules{proxy, proxy, proxy, {}};
    } else {
        s.proxies = platform::ProxyRules{
            proxyVariable(options.httpProxy, environment, "http_proxy"),
            proxyVariable(options.httpsProxy, environment, "https_proxy"),
            proxyVariable(options.ftpProxy, environment, "ftp_proxy"),
            platform::splitNoProxy(proxyVariable(options.noProxyDomains, environment, "no_proxy")),
        };
    }
    // Both are needed to stand in for the credentials of the proxy address.
    if (options.proxyUser && options.proxyPassword) {
        s.proxyUser = options.proxyUser->toLocal8Bit();
        s.proxyPassword = options.proxyPassword->toLocal8Bit();
    }
    return s;
}

QString hstsFilePath(const GetOptions& options, const QProcessEnvironment& environment)
{
    if (!options.hsts)
        return {};
    if (!options.hstsFile.isEmpty())
        return options.hstsFile;
    // HOME comes from the environment passed in; Qt's home folder serves only when that variable
    // is absent.
    const QString home = environment.value("HOME", QDir::homePath());
    return QDir(home).filePath(QStringLiteral(".wget-hsts"));
}

TransportOptions::TransportOptions(const GetOptions& options, std::FILE* messages,
                                   const QProcessEnvironment& environment)
    : hstsPath_(hstsFilePath(options, environment)),
      settings_(transportSettingsFor(options, environment))
{
    // Made even when HSTS is off, so the settings carry a store in every case.
    settings_.hstsStore = std::make_shared<platform::HstsStore>();
    // A database that does not exist yet passes the test and keeps its path for the save at the
    // end. An existing one with mode 0644 passes, one with 0666 does not.
    const QFileInfo database(hstsPath_);
    if (!hstsPath_.isEmpty() && database.exists() &&
        (!database.isFile() || database.permissions().testFlag(QFileDevice::WriteOther))) {
        if (!options.quiet) {
            const QByteArray text =
                "Will not apply HSTS. The HSTS database must be a regular and non-world-writable "
                "file.\nERROR: could not open HSTS store at '" +
                QFile::encodeName(hstsPath_) + "'. HSTS will be disabled.\n";
            std::fwrite(text.constData(), 1, size_t(text.size()), messages);
        }
        // Clearing the path also keeps the destructor from writing over the file just refused.
        hstsPath_.clear();
        settings_.hsts = false;
    }
    if (!hstsPath_.isEmpty())
        settings_.hstsStore->load(hstsPath_);
}

TransportOptions::~TransportOptions()
{
    if (!hstsPath_.isEmpty())
        settings_.hstsStore->save(hstsPath_);
}

} // namespace korva::cli
