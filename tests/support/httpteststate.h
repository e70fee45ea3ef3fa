#pragma once

#include "httpreply.h"
#include "httprequest.h"

#include <QList>
#include <QMap>
#include <QMutex>

#include <functional>

namespace korva::test
{

// What the test server's thread and the test's thread share: the routes, the log of
// requests and the connection count. Every member is safe to call from any thread.
class HttpTestState
{
public:
    using Handler = std::function<Reply(const Request&)>;

    // Sets (or replaces) the handler for a path. "*" matches every path; a path ending
    // in "*" matches every path starting with what comes before it.
    void setRoute(const QByteArray& path, Handler handler);
    // The handler for a request path: the exact route, else the longest matching
    // prefix route, else "*"; an empty function when none matches.
    Handler handlerFor(const QByteArray& path) const;

    void record(const Request& request);
    QList<Request> requests() const;
    void clearRequests();

    // Counts a new connection; returns its 1-based number.
    int addConnection();
    int connectionCount() const;

private:
    mutable QMutex mutex_;
    QMap<QByteArray, Handler> routes_;
    QList<Request> requests_;
    int connections_ = 0;
};

} // namespace korva::test
