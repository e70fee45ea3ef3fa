#pragma once

#include "httprequest.h"

#include <QByteArray>

namespace korva::test
{

// Reads HTTP/1.x requests from a byte stream, one at a time: the head, then a body
// framed by Content-Length or by chunked transfer coding.
class HttpRequestParser
{
public:
    enum class Status {
        NeedMore,  // the request is not complete yet
        Complete,  // takeRequest() returns it
        Malformed, // unparseable request line, header, length or chunk
        TooLarge,  // head or body beyond the limits below
    };

    static constexpr qsizetype maxHeadSize = 1024 * 1024;
    static constexpr qint64 maxBodySize = 256 * 1024 * 1024;

    // Consumes bytes from the front of buffer. Bytes after a complete request stay
    // in buffer for the next call (pipelining). After Malformed or TooLarge the
    // parser must not be used again.
    Status parse(QByteArray& buffer);

    // The completed request; the parser is then ready for the next one.
    Request takeRequest();

    // True once the head of the current request is read, it asked for
    // "Expect: 100-continue" and its body is still to come.
    bool awaitsContinue() const;

private:
    enum class Stage { Head, FixedBody, ChunkSize, ChunkData, Trailer, Done };

    Status parseHead(QByteArray& buffer);
    Status parseFixedBody(QByteArray& buffer);
    Status parseChunkSize(QByteArray& buffer);
    Status parseChunkData(QByteArray& buffer);
    Status parseTrailer(QByteArray& buffer);
    bool readHead(const QByteArray& head);
    Status startBody();

    Stage stage_ = Stage::Head;
    Request request_;
    qint64 remaining_ = 0;
};

} // namespace korva::test
