/*
 * Keeps the routes, the request log and the connection count behind one mutex, and hands out
 * copies so that callers can use them after the lock is released.
 */
#include "httpteststate.h"

#include <QMutexLocker>

namespace korva::test
{

void HttpTestState::setRoute(const QByteArray& path, Handler handler)
{
    QMutexLocker lock(&mutex_);
    routes_.insert(path, std::move(handler));
}

HttpTestState::Handler HttpTestState::handlerFor(const QByteArray& path) const
{
    QMutexLocker lock(&mutex_);
    if (const auto exact = routes_.constFind(path); exact != routes_.cend()) {
        return exact.value();
    }
    Handler best;
    qsizetype bestLength = -1;
    for (auto it = routes_.cbegin(); it != routes_.cend(); ++it) {
        const QByteArray& key = it.key();
        if (!key.endsWith('*')) {
            continue;
        }
        const QByteArray prefix = key.chopped(1);
        if (path.startsWith(prefix) && prefix.size() > bestLength) {
            best = it.value();
            bestLength = prefix.size();
        }
    }
    return best;
}

void HttpTestState::record(const Request& request)
{
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}

QList<Request> HttpTestState::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

void HttpTestState::clearRequests()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

int HttpTestState::addConnection()
{
    QMutexLocker lock(&mutex_);
    // Counting and reading under one lock keeps two connections from getting the same number.
    return ++connections_;
}

int HttpTestState::connectionCount() const
{
    QMutexLocker lock(&mutex_);
    return connections_;
}

} // namespace korva::test
