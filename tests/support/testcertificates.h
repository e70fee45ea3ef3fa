#pragma once

#include <QString>

namespace korva::test
{

// How a TLS test server presents itself.
enum class TlsMode {
    None,       // plain HTTP
    Valid,      // leaf for localhost and 127.0.0.1, signed by the test CA
    SelfSigned, // self-signed leaf for localhost (not signed by the test CA)
    Expired,    // leaf for localhost signed by the test CA, validity ended in 2021
    WrongHost,  // leaf signed by the test CA, valid only for wrong.example
};

// Certificates for the TLS test servers, made once per process with the openssl
// command line in a temporary folder that is removed at process exit.
class TestCertificates
{
public:
    // Makes every certificate on first use (thread-safe; later calls return at once).
    // Returns false and sets *error (if given) with openssl's output when that failed.
    static bool ensure(QString* error = nullptr);

    // PEM file of the test CA. Clients trust it instead of the system store.
    // Empty when the certificates could not be made.
    static QString caCertificatePath();

    // PEM certificate and private key files the server uses for the given mode.
    // Empty for TlsMode::None or when the certificates could not be made.
    static QString certificatePath(TlsMode mode);
    static QString privateKeyPath(TlsMode mode);
};

} // namespace korva::test
