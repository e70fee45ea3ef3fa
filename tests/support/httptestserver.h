#pragma once

#include "httpreply.h"
#include "httprequest.h"
#include "httpteststate.h"
#include "testcertificates.h"

#include <QList>
#include <QString>

#include <memory>

class QThread;

namespace korva::test
{

class HttpTestListener;

// A scriptable HTTP/1.1 server on 127.0.0.1 for tests. It runs on its own thread with
// its own event loop, so a test that blocks or runs nested event loops never starves
// it. Every member may be called from any thread.
//
// Each request is recorded, then answered by the handler routed to its path (see
// route()); an unrouted path gets 404. Connections are kept alive as Reply describes.
class HttpTestServer
{
public:
    // Called on the server's thread; whatever it captures must be safe to use there.
    using Handler = HttpTestState::Handler;

    // Starts listening on a free port. For TLS modes it serves the certificate of that
    // mode (see TlsMode). If it cannot start, the current test fails with the reason
    // and isListening() is false.
    explicit HttpTestServer(TlsMode mode = TlsMode::None);
    // The same on another loopback address (a plain one: "127.0.0.2"), a
    // second origin for tests of what may cross from one to another.
    HttpTestServer(TlsMode mode, const QString& host);
    // Stops the thread, closing every connection.
    ~HttpTestServer();

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool isListening() const;
    TlsMode tlsMode() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT/path" (the host it listens on), or
    // "https://localhost:PORT/path" for TLS modes.
    // A leading '/' in path is optional.
    QString url(const QString& path = QString()) const;

    // Answers requests for path (the target without its query) with handler, replacing
    // an earlier route for the same path. "*" catches every path; "/dir/*" every path
    // starting with "/dir/". An exact route wins over a prefix, a longer prefix over a
    // shorter one.
    void route(const QString& path, Handler handler);
    // Answers every request for path with the same reply.
    void route(const QString& path, const Reply& reply);

    // Every request received so far, in order of arrival. A request is recorded before
    // its handler runs, so it is here by the time the client sees any answer.
    QList<Request> requests() const;
    void clearRequests();
    // Connections accepted so far (for TLS, those that completed the handshake).
    int connectionCount() const;

    // The test CA's PEM file, for clients to trust instead of the system store.
    static QString caCertificatePath();

private:
    TlsMode mode_;
    QString host_;
    quint16 port_ = 0;
    std::unique_ptr<HttpTestState> state_;
    std::unique_ptr<QThread> thread_;
    HttpTestListener* listener_ = nullptr; // lives on thread_, deleted when it finishes
};

} // namespace korva::test
