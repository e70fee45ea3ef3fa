#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace korva::test
{

// One HTTP request as the test server received it.
struct Request {
    QByteArray method;  // e.g. "GET"
    QByteArray target;  // request target as sent: path and query (absolute URL via a proxy)
    QByteArray version; // e.g. "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, values trimmed
    QByteArray body;                              // decoded body (Content-Length or chunked)
    int connectionId = 0;                         // 1-based number of the connection it came on

    // Target without the query string; for an absolute-form target, its path part.
    QByteArray path() const;
    // Part of the target after '?', empty if none.
    QByteArray query() const;
    // Value of the first header with this name (case-insensitive); empty if absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

} // namespace korva::test
