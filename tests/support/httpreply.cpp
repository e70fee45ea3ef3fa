#include "httpreply.h"

#include <optional>

namespace korva::test
{
namespace
{

struct ByteRange {
    qint64 first = 0;
    qint64 last = 0; // inclusive
};

// Parses a digits-only number; nullopt for anything else (signs, spaces, overflow).
std::optional<qint64> parseNumber(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads one "bytes=" range against a content of the given size. nullopt when the
// header is missing or not a single well-formed range (then the whole content is sent).
// A range starting at or past the end comes back with first >= size.
std::optional<ByteRange> parseRange(const QByteArray& header, qint64 size)
{
    const QByteArray prefix = "bytes=";
    if (!header.startsWith(prefix)) {
        return std::nullopt;
    }
    const QByteArray rangeSet = header.mid(prefix.size()).trimmed();
    const qsizetype dash = rangeSet.indexOf('-');
    if (dash < 0 || rangeSet.contains(',')) {
        return std::nullopt;
    }
    const QByteArray left = rangeSet.left(dash).trimmed();
    const QByteArray right = rangeSet.mid(dash + 1).trimmed();
    if (left.isEmpty()) { // suffix: the last n bytes
        const std::optional<qint64> count = parseNumber(right);
        if (!count || *count == 0) {
            return count ? std::optional<ByteRange>(ByteRange{size, size}) : std::nullopt;
        }
        return ByteRange{qMax<qint64>(0, size - *count), size - 1};
    }
    const std::optional<qint64> first = parseNumber(left);
    const std::optional<qint64> last =
        right.isEmpty() ? std::optional<qint64>(size - 1) : parseNumber(right);
    if (!first || !last) {
        return std::nullopt;
    }
    if (*first >= size) {
        return ByteRange{*first, *first};
    }
    if (*last < *first) {
        return std::nullopt;
    }
    return ByteRange{*first, qMin(*last, size - 1)};
}

} // namespace

Reply& Reply::addHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

bool Reply::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

Reply Reply::text(const QByteArray& body, const QByteArray& contentType)
{
    Reply reply;
    reply.body = body;
    reply.addHeader("Content-Type", contentType);
    return reply;
}

Reply Reply::redirect(int code, const QByteArray& location)
{
    Reply reply = text("Redirecting to " + location + "\n");
    reply.status = code;
    reply.addHeader("Location", location);
    return reply;
}

Reply Reply::basicAuth(const Request& request, const QByteArray& user, const QByteArray& password,
                       Reply onSuccess)
{
    const QByteArray expected = "Basic " + (user + ':' + password).toBase64();
    if (request.header("Authorization") == expected) {
        return onSuccess;
    }
    Reply reply = text("Authorization required\n");
    reply.status = 401;
    reply.addHeader("WWW-Authenticate", "Basic realm=\"korva\"");
    return reply;
}

Reply Reply::splittable(const Request& request, const QByteArray& content)
{
    Reply reply = ranged(request, content);
    reply.addHeader("ETag", "\"fixed\"");
    reply.chunkSize = 64 * 1024;
    reply.pauseMs = 10;
    return reply;
}

Reply Reply::ranged(const Request& request, const QByteArray& content, bool acceptRanges)
{
    const qint64 size = content.size();
    const std::optional<ByteRange> range =
        acceptRanges ? parseRange(request.header("Range"), size) : std::nullopt;
    Reply reply;
    if (acceptRanges) {
        reply.addHeader("Accept-Ranges", "bytes");
    }
    reply.addHeader("Content-Type", "application/octet-stream");
    if (!range) {
        reply.body = content;
    } else if (range->first >= size) {
        reply.status = 416;
        reply.addHeader("Content-Range", "bytes */" + QByteArray::number(size));
    } else {
        reply.status = 206;
        reply.body = content.mid(range->first, range->last - range->first + 1);
        reply.addHeader("Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                             QByteArray::number(range->last) + '/' +
                                             QByteArray::number(size));
    }
    return reply;
}

QByteArray Reply::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

} // namespace korva::test
