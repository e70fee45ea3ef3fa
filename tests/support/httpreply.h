#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace korva::test
{

// What the test server answers to one request, and how it misbehaves while doing it.
//
// Unless told otherwise the server adds "Content-Length" (body size) and keeps the
// connection open for the next request. It closes the connection after the response,
// announcing "Connection: close", when the request asked for that or was HTTP/1.0, or
// when the reply frames the body in any way other than an exact Content-Length:
// closeConnection, contentLengthOverride, omitContentLength, rawResponse, or its own
// Content-Length / Transfer-Encoding / Connection header among `headers`.
// A HEAD request and the statuses 1xx, 204 and 304 get the head only.
struct Reply {
    int status = 200;
    QByteArray reason;                            // empty: the usual phrase for the status
    QList<QPair<QByteArray, QByteArray>> headers; // sent in this order, duplicates allowed
    QByteArray body;

    // Body in pieces of chunkSize bytes with pauseMs between pieces (0: all at once).
    int chunkSize = 0;
    int pauseMs = 0;
    // Send the head, then nothing; the connection stays open.
    bool stallAfterHeaders = false;
    // Send this many body bytes (if >= 0), then nothing; the connection stays open.
    qint64 stallAfterBytes = -1;
    // Send this many body bytes (if >= 0), then close the connection.
    qint64 disconnectAfterBytes = -1;
    // Announce this Content-Length (if >= 0) whatever the body size. Larger than the
    // body makes a short body: the server sends the body, then closes.
    qint64 contentLengthOverride = -1;
    // No Content-Length: the end of the body is marked by closing the connection.
    bool omitContentLength = false;
    // Read the request, then never answer; the connection stays open.
    bool noResponse = false;
    // Close the connection as soon as the request is read, without any answer.
    bool closeImmediately = false;
    // Close the connection after this response.
    bool closeConnection = false;
    // Sent verbatim instead of a formatted response (head and body). chunkSize, pauseMs,
    // stallAfterBytes and disconnectAfterBytes count from its first byte; afterwards the
    // connection closes, unless stallAfterHeaders or stallAfterBytes keep it open.
    QByteArray rawResponse;

    // Appends a header; returns *this for chaining.
    Reply& addHeader(const QByteArray& name, const QByteArray& value);
    // Whether headers has one with this name (case-insensitive).
    bool hasHeader(const QByteArray& name) const;

    // 200 with the body and "Content-Type: contentType".
    static Reply text(const QByteArray& body, const QByteArray& contentType = "text/plain");
    // The given 3xx code with "Location: location" and a short body.
    static Reply redirect(int code, const QByteArray& location);
    // onSuccess when the request carries "Authorization: Basic" with exactly these
    // credentials; otherwise 401 with 'WWW-Authenticate: Basic realm="korva"'.
    static Reply basicAuth(const Request& request, const QByteArray& user,
                           const QByteArray& password, Reply onSuccess);
    // For "Range: bytes=a-", "bytes=a-b" or "bytes=-n" within content: 206 with that
    // slice and Content-Range. A start at or past the end: 416 with "bytes */size".
    // No Range, another form (several ranges) or !acceptRanges: 200 with all of content.
    // "Accept-Ranges: bytes" on every answer when acceptRanges.
    static Reply ranged(const Request& request, const QByteArray& content,
                        bool acceptRanges = true);
    // ranged's answer with a strong validator (ETag "fixed"), sent in pieces of
    // 64 KiB 10 ms apart: slow enough for a download to split the file.
    static Reply splittable(const Request& request, const QByteArray& content);
    // The usual reason phrase for an HTTP status ("Unknown" for others).
    static QByteArray reasonPhrase(int status);
};

} // namespace korva::test
