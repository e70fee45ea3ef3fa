/*
 * Puts the listener on a thread of its own and gives tests a front to it. The constructor starts
 * the thread and then blocks until listen() has run there, so port_ is settled before the object
 * is used. Routes, the request log and the connection count go through the shared HttpTestState,
 * not through the listener. The destructor waits for the thread to end before the members go,
 * since the connections hold a reference to that state.
 */
#include "httptestserver.h"

#include "httptestlistener.h"

#include <QThread>

#include <gtest/gtest.h>

namespace korva::test
{

HttpTestServer::HttpTestServer(TlsMode mode) : HttpTestServer(mode, QStringLiteral("127.0.0.1")) {}

HttpTestServer::HttpTestServer(TlsMode mode, const QString& host)
    : mode_(mode), host_(host), state_(std::make_unique<HttpTestState>()),
      thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("HttpTestServer"));
    listener_ = new HttpTestListener(*state_);
    listener_->moveToThread(thread_.get());
    // Deleted on its own thread once the event loop has stopped.
    QObject::connect(thread_.get(), &QThread::finished, listener_, &QObject::deleteLater);
    thread_->start();

    QString error;
    // Blocking keeps the captured references valid during the call. The thread must already be
    // running, or the call would never return.
    QMetaObject::invokeMethod(
        listener_, [this, mode, &error] { port_ = listener_->listen(mode, host_, &error); },
        Qt::BlockingQueuedConnection);
    if (port_ == 0) {
        ADD_FAILURE() << "HttpTestServer could not start: " << error.toStdString();
    }
}

HttpTestServer::~HttpTestServer()
{
    thread_->quit();
    thread_->wait();
}

bool HttpTestServer::isListening() const
{
    return port_ != 0;
}

TlsMode HttpTestServer::tlsMode() const
{
    return mode_;
}

quint16 HttpTestServer::port() const
{
    return port_;
}

QString HttpTestServer::url(const QString& path) const
{
    const QString base = mode_ == TlsMode::None ? QStringLiteral("http://%1:%2/").arg(host_)
                                                : QStringLiteral("https://localhost:%1/");
    return base.arg(port_) + (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path);
}

void HttpTestServer::route(const QString& path, Handler handler)
{
    state_->setRoute(path.toUtf8(), std::move(handler));
}

void HttpTestServer::route(const QString& path, const Reply& reply)
{
    // The lambda holds its own copy, so the caller's reply may go out of scope.
    route(path, [reply](const Request&) { return reply; });
}

QList<Request> HttpTestServer::requests() const
{
    return state_->requests();
}

void HttpTestServer::clearRequests()
{
    state_->clearRequests();
}

int HttpTestServer::connectionCount() const
{
    return state_->connectionCount();
}

QString HttpTestServer::caCertificatePath()
{
    return TestCertificates::caCertificatePath();
}

} // namespace korva::test
