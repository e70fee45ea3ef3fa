#pragma once

#include "testcertificates.h"

#include <QObject>
#include <QString>

class QTcpServer;

namespace korva::test
{

class HttpTestState;

// The listening side of the test server, living on the server's thread: accepts
// connections (TLS ones after the handshake) and gives each to an HttpTestConnection.
// Deleting it closes the listening socket and every connection.
class HttpTestListener : public QObject
{
public:
    explicit HttpTestListener(HttpTestState& state);

    // Listens on host (a loopback address: "127.0.0.1") on a free port. Returns the
    // port, or 0 with *error set. Must be called on the thread the listener lives in.
    quint16 listen(TlsMode mode, const QString& host, QString* error);

private:
    void acceptPending();

    HttpTestState& state_;
    QTcpServer* server_ = nullptr;
};

} // namespace korva::test
