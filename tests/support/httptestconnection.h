#pragma once

#include "httpreply.h"
#include "httprequest.h"
#include "httprequestparser.h"

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace korva::test
{

class HttpTestState;

// One client connection of the test server, on the server's thread: reads requests,
// asks the routes for replies and sends them, one request at a time, with the
// misbehaviour the reply asks for. Deletes itself when the socket disconnects.
class HttpTestConnection : public QObject
{
public:
    // Takes ownership of socket (an open connection, already encrypted for TLS).
    HttpTestConnection(QTcpSocket* socket, int id, HttpTestState& state, QObject* parent);

private:
    enum class After { KeepAlive, Close, Stall };

    void readAvailable();
    void processBuffer();
    void answer(const Request& request);
    Reply replyFor(const Request& request) const;
    void sendError(int status);
    void startSending(const Reply& reply, const Request& request);
    void sendNextPiece();
    void finishReply();
    void close();

    QTcpSocket* socket_;
    int id_;
    HttpTestState& state_;
    HttpRequestParser parser_;
    QByteArray buffer_;
    bool busy_ = false; // a reply is in progress, or the connection went silent for good
    bool continueSent_ = false;

    QByteArray payload_; // body (or raw response) being sent
    qint64 sent_ = 0;
    qint64 limit_ = 0; // payload bytes to send before `after_`
    int chunkSize_ = 0;
    int pauseMs_ = 0;
    After after_ = After::KeepAlive;
};

} // namespace korva::test
