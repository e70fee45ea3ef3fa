/*
 * Turns a growing byte buffer into requests by moving through stages. parse() runs the handler of
 * the current stage until a request is complete, an error is found or more bytes are needed; the
 * handlers remove what they used from the front of the buffer and set the next stage. The request
 * builds up across calls in request_, and remaining_ holds the body or chunk bytes still due.
 * After Complete, takeRequest() must be called before parse() can start on the next request.
 */
#include "httprequestparser.h"

#include <algorithm>

namespace korva::test
{
namespace
{

const QByteArray crlf = "\r\n";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

HttpRequestParser::Status HttpRequestParser::parse(QByteArray& buffer)
{
    for (;;) {
        Status status = Status::NeedMore;
        const Stage before = stage_;
        switch (stage_) {
        case Stage::Head:
            status = parseHead(buffer);
            break;
        case Stage::FixedBody:
            status = parseFixedBody(buffer);
            break;
        case Stage::ChunkSize:
            status = parseChunkSize(buffer);
            break;
        case Stage::ChunkData:
            status = parseChunkData(buffer);
            break;
        case Stage::Trailer:
            status = parseTrailer(buffer);
            break;
        case Stage::Done:
            return Status::Complete;
        }
        // NeedMore with a changed stage means progress, so the loop goes on with the bytes already
        // buffered. NeedMore in the same stage means the buffer ran short and the caller has to
        // add to it.
        if (status != Status::NeedMore || stage_ == before) {
            return stage_ == Stage::Done ? Status::Complete : status;
        }
    }
}

Request HttpRequestParser::takeRequest()
{
    Request request = std::move(request_);
    // readHead() and the body stages append, so the next request has to start from empty headers
    // and an empty body.
    request_ = Request();
    stage_ = Stage::Head;
    remaining_ = 0;
    return request;
}

bool HttpRequestParser::awaitsContinue() const
{
    return stage_ != Stage::Head && stage_ != Stage::Done &&
           request_.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
}

HttpRequestParser::Status HttpRequestParser::parseHead(QByteArray& buffer)
{
    // Empty lines before a request are allowed and skipped.
    while (buffer.startsWith(crlf)) {
        buffer.remove(0, crlf.size());
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return buffer.size() > maxHeadSize ? Status::TooLarge : Status::NeedMore;
    }
    // A long head that arrived complete in one go has not met the check above.
    if (end > maxHeadSize) {
        return Status::TooLarge;
    }
    const QByteArray head = buffer.left(end);
    buffer.remove(0, end + 4);
    if (!readHead(head)) {
        return Status::Malformed;
    }
    return startBody();
}

bool HttpRequestParser::readHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    // Splitting at '\n' leaves a '\r' at the end of the line; trimmed() keeps it out of the
    // version.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1.")) {
        return false;
    }
    request_.method = requestLine[0];
    request_.target = requestLine[1];
    request_.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Rejects a line with no colon (-1) as well as one with an empty name (0).
        if (colon <= 0) {
            return false;
        }
        request_.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

HttpRequestParser::Status HttpRequestParser::startBody()
{
    // Checked before Content-Length, so chunked framing wins when a request carries both.
    if (request_.header("Transfer-Encoding").toLower().contains("chunked")) {
        stage_ = Stage::ChunkSize;
        return Status::NeedMore;
    }
    if (!request_.hasHeader("Content-Length")) {
        stage_ = Stage::Done;
        return Status::Complete;
    }
    bool ok = false;
    remaining_ = request_.header("Content-Length").toLongLong(&ok);
    if (!ok || remaining_ < 0) {
        return Status::Malformed;
    }
    if (remaining_ > maxBodySize) {
        return Status::TooLarge;
    }
    stage_ = remaining_ == 0 ? Stage::Done : Stage::FixedBody;
    return stage_ == Stage::Done ? Status::Complete : Status::NeedMore;
}

HttpRequestParser::Status HttpRequestParser::parseFixedBody(QByteArray& buffer)
{
    const qint64 take = qMin<qint64>(remaining_, buffer.size());
    request_.body.append(buffer.left(take));
    buffer.remove(0, take);
    remaining_ -= take;
    if (remaining_ == 0) {
        stage_ = Stage::Done;
        return Status::Complete;
    }
    return Status::NeedMore;
}

HttpRequestParser::Status HttpRequestParser::parseChunkSize(QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf(crlf);
    if (end < 0) {
        // A size line that has not ended after 1024 bytes is given up instead of being buffered
        // further.
        return buffer.size() > 1024 ? Status::Malformed : Status::NeedMore;
    }
    QByteArray sizeText = buffer.left(end);
    buffer.remove(0, end + crlf.size());
    if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0) {
        sizeText.truncate(extension);
    }
    sizeText = sizeText.trimmed();
    // At most 15 hex digits stay below 2^60, so neither the conversion nor the sum with the body
    // size below can overflow. The digit check also refuses a sign or a "0x" prefix. For example,
    // "1A;name=x" is cut to "1A" and gives 26.
    if (sizeText.isEmpty() || sizeText.size() > 15 ||
        !std::all_of(sizeText.begin(), sizeText.end(), isHexDigit)) {
        return Status::Malformed;
    }
    remaining_ = sizeText.toLongLong(nullptr, 16);
    if (request_.body.size() + remaining_ > maxBodySize) {
        return Status::TooLarge;
    }
    stage_ = remaining_ == 0 ? Stage::Trailer : Stage::ChunkData;
    return Status::NeedMore;
}

HttpRequestParser::Status HttpRequestParser::parseChunkData(QByteArray& buffer)
{
    // The chunk's bytes and the CRLF after them.
    if (buffer.size() < remaining_ + crlf.size()) {
        // Nothing is consumed until the chunk is whole: with remaining_ at 5, this stage waits for
        // 7 bytes.
        return Status::NeedMore;
    }
    if (buffer.mid(remaining_, crlf.size()) != crlf) {
        return Status::Malformed;
    }
    request_.body.append(buffer.left(remaining_));
    buffer.remove(0, remaining_ + crlf.size());
    stage_ = Stage::ChunkSize;
    return Status::NeedMore;
}

HttpRequestParser::Status HttpRequestParser::parseTrailer(QByteArray& buffer)
{
    // Trailer fields are read and dropped, up to the empty line.
    for (;;) {
        const qsizetype end = buffer.indexOf(crlf);
        if (end < 0) {
            return buffer.size() > maxHeadSize ? Status::TooLarge : Status::NeedMore;
        }
        buffer.remove(0, end + crlf.size());
        // When "0\r\n" is followed directly by another CRLF, there are no trailer fields and the
        // first search already finds position 0.
        if (end == 0) {
            stage_ = Stage::Done;
            return Status::Complete;
        }
    }
}

} // namespace korva::test
