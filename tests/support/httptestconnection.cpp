/*
 * Runs one connection as a cycle: socket bytes collect in buffer_, processBuffer() parses one
 * request, records it and gets a reply for it, and startSending() and sendNextPiece() write that
 * reply, with timers between the pieces. finishReply() then starts the cycle again, closes the
 * socket or falls silent. The busy_ flag keeps the order: while it is set, new bytes are only
 * stored, so replies leave in the order of their requests. It is cleared only when a reply ends
 * with the connection kept alive.
 */
#include "httptestconnection.h"

#include "httpteststate.h"

#include <QTcpSocket>
#include <QTimer>

#include <exception>

namespace korva::test
{
namespace
{

bool statusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

// Whether the connection may carry another request after this reply: only when the
// server itself frames the body with an exact Content-Length.
bool keepsAlive(const Reply& reply, const Request& request)
{
    // The empty Request that sendError() passes has no version, so it leads to a close.
    const bool clientKeeps =
        request.version == "HTTP/1.1" &&
        request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;
    const bool exactFraming = !reply.omitContentLength && reply.contentLengthOverride < 0 &&
                              !reply.hasHeader("Content-Length") &&
                              !reply.hasHeader("Transfer-Encoding") &&
                              !reply.hasHeader("Connection");
    return clientKeeps && exactFraming && !reply.closeConnection && reply.rawResponse.isEmpty() &&
           reply.disconnectAfterBytes < 0;
}

QByteArray formatHead(const Reply& reply, bool keepAlive)
{
    const QByteArray reason =
        reply.reason.isEmpty() ? Reply::reasonPhrase(reply.status) : reply.reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    const bool framedByHandler =
        reply.hasHeader("Content-Length") || reply.hasHeader("Transfer-Encoding");
    if (statusHasBody(reply.status) && !reply.omitContentLength && !framedByHandler) {
        // The override may differ from what is sent: a 5-byte body with an override of 10
        // announces 10. A reply to HEAD also announces the body's size, though startSending()
        // sends no body for it.
        const qint64 length =
            reply.contentLengthOverride >= 0 ? reply.contentLengthOverride : reply.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    if (!keepAlive && !reply.hasHeader("Connection")) {
        head += "Connection: close\r\n";
    }
    return head + "\r\n";
}

Reply simpleReply(int status)
{
    Reply reply =
        Reply::text(QByteArray::number(status) + ' ' + Reply::reasonPhrase(status) + '\n');
    reply.status = status;
    reply.closeConnection = true;
    return reply;
}

} // namespace

HttpTestConnection::HttpTestConnection(QTcpSocket* socket, int id, HttpTestState& state,
                                       QObject* parent)
    : QObject(parent), socket_(socket), id_(id), state_(state)
{
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpTestConnection::readAvailable);
    // Deferred, because the signal comes from the socket, a child that must not be destroyed while
    // it is still emitting.
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes may have arrived with the handshake, before readyRead was connected.
    QMetaObject::invokeMethod(this, &HttpTestConnection::readAvailable, Qt::QueuedConnection);
}

void HttpTestConnection::readAvailable()
{
    buffer_ += socket_->readAll();
    if (!busy_) {
        processBuffer();
    }
}

void HttpTestConnection::processBuffer()
{
    // finishReply() queues this call, and by the time it runs readAvailable() may have started
    // another reply or the socket may be closing.
    if (busy_ || socket_->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    switch (parser_.parse(buffer_)) {
    case HttpRequestParser::Status::NeedMore:
        // Later body bytes can lead here again, so the flag keeps the interim reply to one per
        // request.
        if (parser_.awaitsContinue() && !continueSent_) {
            continueSent_ = true;
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    case HttpRequestParser::Status::Malformed:
        sendError(400);
        return;
    case HttpRequestParser::Status::TooLarge:
        sendError(413);
        return;
    case HttpRequestParser::Status::Complete:
        break;
    }
    Request request = parser_.takeRequest();
    request.connectionId = id_;
    continueSent_ = false;
    state_.record(request);
    answer(request);
}

void HttpTestConnection::answer(const Request& request)
{
    busy_ = true;
    const Reply reply = replyFor(request);
    if (reply.noResponse) {
        // busy_ stays set, so the connection remains open but answers nothing more.
        return;
    }
    if (reply.closeImmediately) {
        close();
        return;
    }
    startSending(reply, request);
}

Reply HttpTestConnection::replyFor(const Request& request) const
{
    // The handler is a copy and runs without the state's lock, so it may itself set routes or read
    // the request log.
    const HttpTestState::Handler handler = state_.handlerFor(request.path());
    if (!handler) {
        Reply reply = Reply::text("Not found: " + request.path() + '\n');
        reply.status = 404;
        return reply;
    }
    // An exception must not escape into the Qt event loop, so it becomes a 500 reply.
    try {
        return handler(request);
    } catch (const std::exception& error) {
        Reply reply = Reply::text(QByteArray("Handler threw: ") + error.what() + '\n');
        reply.status = 500;
        return reply;
    } catch (...) {
        Reply reply = Reply::text("Handler threw\n");
        reply.status = 500;
        return reply;
    }
}

void HttpTestConnection::sendError(int status)
{
    busy_ = true;
    startSending(simpleReply(status), Request());
}

void HttpTestConnection::startSending(const Reply& reply, const Request& request)
{
    const bool raw = !reply.rawResponse.isEmpty();
    const bool keepAlive = keepsAlive(reply, request);
    if (raw) {
        payload_ = reply.rawResponse;
    } else if (request.method != "HEAD" && statusHasBody(reply.status)) {
        payload_ = reply.body;
    } else {
        payload_.clear();
    }
    sent_ = 0;
    chunkSize_ = reply.chunkSize;
    pauseMs_ = reply.pauseMs;
    limit_ = payload_.size();
    after_ = keepAlive ? After::KeepAlive : After::Close;
    // The limits are applied in this order, so a stall wins a tie. With 100 payload bytes,
    // disconnecting after 40 and stalling after 40 stalls at 40; stalling after 60 is out of
    // reach, and the socket closes at 40.
    if (reply.disconnectAfterBytes >= 0 && reply.disconnectAfterBytes < limit_) {
        limit_ = reply.disconnectAfterBytes;
        after_ = After::Close;
    }
    if (reply.stallAfterBytes >= 0 && reply.stallAfterBytes <= limit_) {
        limit_ = reply.stallAfterBytes;
        after_ = After::Stall;
    }
    if (reply.stallAfterHeaders) {
        // A raw response has its head inside the payload, so its limit stays and those bytes go
        // out before the stall; otherwise no body byte is sent.
        limit_ = raw ? limit_ : 0;
        after_ = After::Stall;
    }
    if (!raw) {
        socket_->write(formatHead(reply, keepAlive));
    }
    sendNextPiece();
}

void HttpTestConnection::sendNextPiece()
{
    const qint64 left = limit_ - sent_;
    // A chunkSize_ of 0 sends everything at once. With limit_ 10 and chunkSize_ 4 the writes are
    // 4, 4 and 2 bytes; no chunked transfer coding is added.
    const qint64 piece = chunkSize_ > 0 ? qMin<qint64>(chunkSize_, left) : left;
    if (piece > 0) {
        socket_->write(payload_.constData() + sent_, piece);
        sent_ += piece;
    }
    if (sent_ < limit_) {
        QTimer::singleShot(pauseMs_, this, &HttpTestConnection::sendNextPiece);
        return;
    }
    finishReply();
}

void HttpTestConnection::finishReply()
{
    payload_.clear();
    switch (after_) {
    // busy_ stays set here and under Close, so requests still in buffer_ get no reply.
    case After::Stall:
        return;
    case After::Close:
        close();
        return;
    case After::KeepAlive:
        busy_ = false;
        // Queued, so that many pipelined requests do not nest calls.
        QMetaObject::invokeMethod(this, &HttpTestConnection::processBuffer, Qt::QueuedConnection);
        return;
    }
}

void HttpTestConnection::close()
{
    // Graceful: what was written is sent before the FIN.
    socket_->disconnectFromHost();
}

} // namespace korva::test
