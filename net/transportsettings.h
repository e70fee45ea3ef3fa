// TLS, HSTS and proxy settings that every request started afterwards takes:
// the certificate authorities and checks, the client certificate, the
// protocol versions, HSTS, and proxies chosen by ProxyRules.
#pragma once

#include "hstsstore.h"
#include "proxyrules.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <memory>
#include <optional>

namespace korva::platform
{

// The lowest protocol a TLS connection may use; ForwardSecret also keeps to
// cipher suites with forward secrecy. SSL 2 and 3 alone cannot be had: such a
// request fails to connect.
enum class TlsProtocol { Auto, SslV2, SslV3, TlsV1, TlsV1_1, TlsV1_2, TlsV1_3, ForwardSecret };

struct TransportSettings {
    // Empty texts leave libcurl's defaults.
    QString caFile;            // PEM bundle of trusted authorities, instead of the system's
    QString caDirectory;       // folder of hashed authority certificates
    QString clientCertificate; // presented to servers that ask for one
    QString certificateType;   // "PEM" or "DER"
    QString privateKey;        // the certificate's key, when not in its file
    QString privateKeyType;    // "PEM" or "DER"
    QString pinnedPublicKey;   // a key file, or "sha256//" hashes separated by ';'
    QString crlFile;           // revocation lists the server's chain is checked against
    TlsProtocol protocol = TlsProtocol::Auto;
    // HSTS through hstsStore: known hosts are reached over HTTPS and policies
    // that answers set are kept.
    bool hsts = false;
    // The policies a run's requests share; the process's unless a program
    // gives its run a store of its own.
    std::shared_ptr<HstsStore> hstsStore = HstsStore::process();
    // Proxies chosen by these rules instead of the process's Internet options
    // and libcurl's own reading of the environment; unset leaves both.
    std::optional<ProxyRules> proxies;
    // Credentials for whatever proxy a request goes through; unset leaves those
    // of the proxy address.
    std::optional<QByteArray> proxyUser;
    std::optional<QByteArray> proxyPassword;
};

// The process's settings (urlsettings.h): what a binding takes unless its
// caller hands it settings of its own.
// A copy: a later setter replaces the value it was read from.
TransportSettings transportSettings();
void setTransportSettings(const TransportSettings& settings);

// Applies settings to a request for url.
void applyTransportSettings(CURL* easy, const QByteArray& url, const TransportSettings& settings);

} // namespace korva::platform
