#include "transportsettings.h"

#include "hstsstore.h"

namespace korva::platform
{

namespace
{

// libcurl copies string options, so a temporary text is enough.
void setText(CURL* easy, CURLoption option, const QString& value)
{
    if (!value.isEmpty())
        curl_easy_setopt(easy, option, value.toLocal8Bit().constData());
}

long sslVersionOf(TlsProtocol protocol)
{
    switch (protocol) {
    case TlsProtocol::TlsV1:
    case TlsProtocol::ForwardSecret:
        return CURL_SSLVERSION_TLSv1;
    case TlsProtocol::TlsV1_1:
        return CURL_SSLVERSION_TLSv1_1;
    case TlsProtocol::TlsV1_2:
        return CURL_SSLVERSION_TLSv1_2;
    case TlsProtocol::TlsV1_3:
        return CURL_SSLVERSION_TLSv1_3;
    case TlsProtocol::Auto:
    case TlsProtocol::SslV2:
    case TlsProtocol::SslV3:
        break;
    }
    return CURL_SSLVERSION_DEFAULT;
}

// Key exchanges with forward secrecy only (TLS 1.3's suites all have it).
constexpr char forwardSecretCiphers[] = "ECDHE:DHE:!aNULL:!eNULL:!kRSA:!PSK:!SRP:!MD5:!RC4:!3DES";
// The TLS library speaks neither SSL 2 nor SSL 3, and libcurl would quietly
// use TLS instead: a request held to them is given no cipher suite, so that it
// fails to connect.
constexpr char noCiphers[] = "!ALL";

} // namespace

void applyTransportSettings(CURL* easy, const QByteArray& url, const TransportSettings& s)
{
    setText(easy, CURLOPT_CAINFO, s.caFile);
    setText(easy, CURLOPT_CAPATH, s.caDirectory);
    setText(easy, CURLOPT_SSLCERT, s.clientCertificate);
    setText(easy, CURLOPT_SSLCERTTYPE, s.certificateType);
    setText(easy, CURLOPT_SSLKEY, s.privateKey);
    setText(easy, CURLOPT_SSLKEYTYPE, s.privateKeyType);
    setText(easy, CURLOPT_PINNEDPUBLICKEY, s.pinnedPublicKey);
    setText(easy, CURLOPT_CRLFILE, s.crlFile);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, sslVersionOf(s.protocol));
    if (s.protocol == TlsProtocol::ForwardSecret)
        curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, forwardSecretCiphers);
    if (s.protocol == TlsProtocol::SslV2 || s.protocol == TlsProtocol::SslV3)
        curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, noCiphers);
    if (s.hsts && s.hstsStore)
        s.hstsStore->attach(easy, url);
    // Empty texts keep libcurl from reading proxies and exceptions from the
    // environment by rules of its own.
    if (s.proxies) {
        curl_easy_setopt(easy, CURLOPT_PROXY, chooseProxy(*s.proxies, url).constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    if (s.proxyUser)
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, s.proxyUser->constData());
    if (s.proxyPassword)
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, s.proxyPassword->constData());
}

} // namespace korva::platform
