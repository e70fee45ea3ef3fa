/*
 * Opens a plain or TLS server socket and wraps the connections it accepts. For TLS, listen()
 * builds the configuration first, so a certificate or key that cannot be loaded is reported before
 * a server object exists. From then on both kinds are handled through the QTcpServer base, and
 * acceptPending() turns pending sockets into HttpTestConnection objects that share one
 * HttpTestState.
 */
#include "httptestlistener.h"

#include "httptestconnection.h"
#include "httpteststate.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

namespace korva::test
{
namespace
{

// The server side TLS configuration for a mode, or an error message.
QString tlsConfiguration(TlsMode mode, QSslConfiguration* config)
{
    QString error;
    if (!TestCertificates::ensure(&error)) {
        return error;
    }
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(TestCertificates::certificatePath(mode));
    QFile keyFile(TestCertificates::privateKeyPath(mode));
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the test certificate or key for this TLS mode");
    }
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        return QStringLiteral("cannot load the test private key %1").arg(keyFile.fileName());
    }
    *config = QSslConfiguration::defaultConfiguration();
    config->setLocalCertificate(certificates.first());
    config->setPrivateKey(key);
    config->setPeerVerifyMode(QSslSocket::VerifyNone);
    return {};
}

} // namespace

HttpTestListener::HttpTestListener(HttpTestState& state) : state_(state) {}

quint16 HttpTestListener::listen(TlsMode mode, const QString& host, QString* error)
{
    if (mode == TlsMode::None) {
        server_ = new QTcpServer(this);
    } else {
        QSslConfiguration config;
        if (QString problem = tlsConfiguration(mode, &config); !problem.isEmpty()) {
            *error = problem;
            return 0;
        }
        auto* sslServer = new QSslServer(this);
        sslServer->setSslConfiguration(config);
        server_ = sslServer;
    }
    // Qt stops accepting while the pending queue is full, and its default limit of 30 is small for
    // a burst of connections.
    server_->setMaxPendingConnections(1000);
    connect(server_, &QTcpServer::pendingConnectionAvailable, this,
            &HttpTestListener::acceptPending);
    // Port 0 lets the system choose a free port, which serverPort() reports below.
    if (!server_->listen(QHostAddress(host), 0)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(host, server_->errorString());
        return 0;
    }
    return server_->serverPort();
}

void HttpTestListener::acceptPending()
{
    // Several sockets may be queued by the time this runs, so the queue is drained until it
    // returns null.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // The listener is the parent, so connections still open are destroyed with it.
        new HttpTestConnection(socket, state_.addConnection(), state_, this);
    }
}

} // namespace korva::test
