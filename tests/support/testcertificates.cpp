/*
 * Makes a test CA and one certificate for each TLS mode with the openssl command line, and hands
 * out their paths. The path methods call ensure() themselves, so they can be used in any order;
 * the first call runs makeAll() and later ones reuse the result. store() holds the folder after
 * success or the message after failure, and a failure is not tried again in the same process.
 * baseName() and makeAll() must agree on the file names.
 */
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace korva::test
{
namespace
{

// One openssl configuration for every step: the request defaults, the extensions
// of each certificate kind and a minimal CA database for "openssl ca", which is
// the way to give a certificate a validity period in the past.
const char* const opensslConfig = R"(
[ req ]
distinguished_name = req_dn
prompt = no

[ req_dn ]
CN = placeholder

[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ self_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash

[ localhost_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ wronghost_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ ca ]
default_ca = test_ca

[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial.txt
default_md = sha256
policy = policy_any
unique_subject = no
copy_extensions = none

[ policy_any ]
commonName = supplied
)";

// Options for a new P-256 key. -nodes leaves the key file unencrypted, so no passphrase is asked
// for.
const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// dir is set only once every certificate is made, so a non-null dir means a complete set.
struct CertificateStore {
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

CertificateStore& store()
{
    static CertificateStore instance;
    return instance;
}

QString baseName(TlsMode mode)
{
    switch (mode) {
    case TlsMode::Valid:
        return QStringLiteral("valid");
    case TlsMode::SelfSigned:
        return QStringLiteral("selfsigned");
    case TlsMode::Expired:
        return QStringLiteral("expired");
    case TlsMode::WrongHost:
        return QStringLiteral("wronghost");
    case TlsMode::None:
        // Plain HTTP has no files and gets an empty name. With no default label, compilers can
        // warn when a new mode is not handled.
        break;
    }
    return {};
}

// Runs openssl in dir; on failure returns a message with its output.
QString runOpenssl(const QString& dir, const QStringList& arguments)
{
    QProcess process;
    // The steps and the CA section use bare names such as ca.pem and index.txt, which resolve
    // against this folder.
    process.setWorkingDirectory(dir);
    // openssl reports errors on stderr; merging the channels brings them into the readAll() of the
    // message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // If openssl asks a question after all, it meets end of input instead of waiting for an
    // answer.
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OPENSSL_CONF"), dir + QStringLiteral("/openssl.cnf"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("openssl"), arguments);
    // The wait is false both after 60 s and when openssl could not be started. A crash and a
    // non-zero exit code count as failures too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return QStringLiteral("openssl %1 failed: %2 %3")
            .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                 QString::fromLocal8Bit(process.readAll()));
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// A leaf signed by the test CA with the given extensions and validity period.
QString makeSignedLeaf(const QString& dir, const QString& name, const QString& commonName,
                       const QString& extensions, const QString& start, const QString& end)
{
    // The first step makes a key and a signing request, the second turns the request into a
    // certificate. The name "expired" gives expired.key, expired.csr and expired.pem.
    QString error = runOpenssl(dir, QStringList{"req", "-config", "openssl.cnf", "-new"} + ecKey +
                                        QStringList{"-keyout", name + ".key", "-out", name + ".csr",
                                                    "-subj", "/CN=" + commonName});
    if (!error.isEmpty()) {
        return error;
    }
    // -batch signs without asking for confirmation, and -notext keeps the readable dump out of the
    // PEM file. The extensions come from the named section, as copy_extensions = none ignores
    // those in a request.
    return runOpenssl(dir, {"ca", "-config", "openssl.cnf", "-batch", "-notext", "-cert", "ca.pem",
                            "-keyfile", "ca.key", "-in", name + ".csr", "-out", name + ".pem",
                            "-extensions", extensions, "-startdate", start, "-enddate", end});
}

QString makeAll(const QString& dir)
{
    // "openssl ca" needs its database in place: an empty index and the next serial in hex. The
    // leaves get 1000, 1001 and 1002 in the order they are signed.
    if (!writeFile(dir + "/openssl.cnf", opensslConfig) || !writeFile(dir + "/index.txt", {}) ||
        !writeFile(dir + "/serial.txt", "1000\n")) {
        return QStringLiteral("cannot write the openssl files in %1").arg(dir);
    }
    // The CA must exist before the leaves, which are signed with ca.pem and ca.key. The
    // self-signed certificate depends on neither.
    const QStringList steps[] = {
        QStringList{"req", "-config", "openssl.cnf", "-x509"} + ecKey +
            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj",
                        "/CN=Korvalink Test CA", "-extensions", "ca_ext"},
        QStringList{"req", "-config", "openssl.cnf", "-x509"} + ecKey +
            QStringList{"-keyout", "selfsigned.key", "-out", "selfsigned.pem", "-days", "3650",
                        "-subj", "/CN=localhost", "-extensions", "self_ext"},
    };
    for (const QStringList& step : steps) {
        if (QString error = runOpenssl(dir, step); !error.isEmpty()) {
            return error;
        }
    }
    // Fixed validity periods: one that holds until 2049, one that ended in 2021.
    const QString longAgo = QStringLiteral("20200101000000Z");
    // The form is YYYYMMDDHHMMSSZ in UTC, so this is the last second of 2049.
    const QString farAhead = QStringLiteral("20491231235959Z");
    const QString ended = QStringLiteral("20210101000000Z");
    if (QString error =
            makeSignedLeaf(dir, "valid", "localhost", "localhost_ext", longAgo, farAhead);
        !error.isEmpty()) {
        return error;
    }
    // Name and extensions equal those of the valid leaf, so the end date is what sets it apart.
    // Both have the subject CN=localhost, which the database accepts because of unique_subject =
    // no.
    if (QString error =
            makeSignedLeaf(dir, "expired", "localhost", "localhost_ext", longAgo, ended);
        !error.isEmpty()) {
        return error;
    }
    // The period is the valid leaf's, so a client that refuses this one does so for its host name.
    return makeSignedLeaf(dir, "wronghost", "wrong.example", "wronghost_ext", longAgo, farAhead);
}

} // namespace

bool TestCertificates::ensure(QString* error)
{
    static std::once_flag once;
    // Threads that arrive during the first run wait here until it ends, so they never see a
    // half-made set.
    std::call_once(once, [] {
        CertificateStore& s = store();
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/korva-certs-XXXXXX");
        if (!dir->isValid()) {
            s.error = QStringLiteral("cannot create a temporary folder for certificates");
            return;
        }
        s.error = makeAll(dir->path());
        if (s.error.isEmpty()) {
            // After a failure the local pointer keeps the folder and removes it with any partial
            // files on return.
            s.dir = std::move(dir);
        }
    });
    // On success this assigns an empty string, which clears any old text in the caller's variable.
    if (error) {
        *error = store().error;
    }
    return store().dir != nullptr;
}

QString TestCertificates::caCertificatePath()
{
    return ensure() ? store().dir->filePath("ca.pem") : QString();
}

QString TestCertificates::certificatePath(TlsMode mode)
{
    // None is tested first, so a plain HTTP server never causes openssl to run.
    if (mode == TlsMode::None || !ensure()) {
        return {};
    }
    return store().dir->filePath(baseName(mode) + ".pem");
}

QString TestCertificates::privateKeyPath(TlsMode mode)
{
    if (mode == TlsMode::None || !ensure()) {
        return {};
    }
    return store().dir->filePath(baseName(mode) + ".key");
}

} // namespace korva::test
