/*
 * Keeps one response head as its status line and raw header lines, and answers lookups by header
 * name or by WinINet query code. begin() drops the previous head and addLine() extends the current
 * one; the lookups search the stored lines anew at each call. query() gets the value as text from
 * valueFor(), then writes it to the caller's buffer as a number or a terminated string. An absent
 * value gives S_FALSE, one that does not parse or fit E_INVALIDARG.
 */
#include "responseheaders.h"

#include "urlmon.h"

#include <cstring>
#include <limits>

namespace korva::platform
{

namespace
{

const char* headerName(DWORD header)
{
    switch (header) {
    case HTTP_QUERY_CONTENT_TYPE:
        return "Content-Type";
    case HTTP_QUERY_CONTENT_LENGTH:
        return "Content-Length";
    case HTTP_QUERY_LOCATION:
        return "Location";
    case HTTP_QUERY_ACCEPT_RANGES:
        return "Accept-Ranges";
    case HTTP_QUERY_CONTENT_DISPOSITION:
        return "Content-Disposition";
    case HTTP_QUERY_CONTENT_RANGE:
        return "Content-Range";
    case HTTP_QUERY_CONTENT_ENCODING:
        return "Content-Encoding";
    case HTTP_QUERY_LAST_MODIFIED:
        return "Last-Modified";
    case HTTP_QUERY_ETAG:
        return "ETag";
    default:
        return nullptr;
    }
}

// Takes plain digits only: a sign, a space or an empty text gives nothing. The largest 64-bit
// value has 20 digits.
std::optional<ULONGLONG> parseNumber(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    ULONGLONG value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const ULONGLONG digit = static_cast<ULONGLONG>(c - '0');
        // Tested before multiplying, as unsigned overflow would wrap silently. After
        // 1844674407370955161 a final 5 still passes, while a 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<ULONGLONG>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

HRESULT storeNumber(const QByteArray& text, void* buffer, DWORD* bufferSize)
{
    const auto number = parseNumber(text);
    if (!number)
        return E_INVALIDARG;
    // The buffer's size picks the width, whichever number flag was given: exactly 8 bytes take the
    // 64-bit value, any other size from 4 up a DWORD. 5000000000 therefore fails with a 4-byte
    // buffer.
    if (*bufferSize == sizeof(ULONGLONG)) {
        std::memcpy(buffer, &*number, sizeof(ULONGLONG));
        return S_OK;
    }
    if (*bufferSize < sizeof(DWORD) || *number > std::numeric_limits<DWORD>::max())
        return E_INVALIDARG;
    const DWORD small = static_cast<DWORD>(*number);
    std::memcpy(buffer, &small, sizeof small);
    *bufferSize = sizeof small;
    return S_OK;
}

HRESULT storeText(const QByteArray& text, void* buffer, DWORD* bufferSize)
{
    // The terminator needs room but is not counted in the size handed back: "text/html" needs 10
    // bytes and reports 9.
    if (static_cast<qsizetype>(*bufferSize) < text.size() + 1)
        return E_INVALIDARG;
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()));
    static_cast<char*>(buffer)[text.size()] = '\0';
    *bufferSize = static_cast<DWORD>(text.size());
    return S_OK;
}

// Whether line is a header of that name (case ignored): the name, then its
// colon. Names hold no colon, so that colon is the line's first.
bool isHeaderOf(const QByteArray& line, const QByteArray& name)
{
    return line.size() > name.size() && line[name.size()] == ':' &&
           qstrnicmp(line.constData(), name.constData(), size_t(name.size())) == 0;
}

} // namespace

void ResponseHeaders::begin(const QByteArray& statusLine)
{
    statusLine_ = statusLine.trimmed();
    lines_.clear();
    bytes_ = statusLine.size();
    // Stays 0 unless the line starts with "HTTP/" and its second word is a number below 1000;
    // valueFor() treats 0 as no status.
    status_ = 0;
    const QList<QByteArray> parts = statusLine_.split(' ');
    if (parts.size() >= 2 && parts[0].startsWith("HTTP/")) {
        const auto code = parseNumber(parts[1]);
        if (code && *code < 1000)
            status_ = static_cast<int>(*code);
    }
}

// The line must come without its line end, because rawCrlf() adds one.
void ResponseHeaders::addLine(const QByteArray& line)
{
    bytes_ += line.size();
    lines_.append(line);
}

std::optional<QByteArray> ResponseHeaders::value(const QByteArray& name) const
{
    // The first match wins when a header is repeated; values() returns them all in order of
    // arrival.
    for (const QByteArray& line : lines_)
        if (isHeaderOf(line, name))
            return QByteArrayView(line).sliced(name.size() + 1).trimmed().toByteArray();
    return std::nullopt;
}

QList<QByteArray> ResponseHeaders::values(const QByteArray& name) const
{
    QList<QByteArray> found;
    for (const QByteArray& line : lines_)
        if (isHeaderOf(line, name))
            found.append(QByteArrayView(line).sliced(name.size() + 1).trimmed().toByteArray());
    return found;
}

QByteArray ResponseHeaders::rawCrlf() const
{
    QByteArray raw;
    // Two bytes for each line's CRLF, plus the status line's and the closing empty line's.
    raw.reserve(bytes_ + 2 * (lines_.size() + 2));
    raw.append(statusLine_).append("\r\n");
    for (const QByteArray& line : lines_)
        raw.append(line).append("\r\n");
    return raw.append("\r\n");
}

std::optional<QByteArray> ResponseHeaders::valueFor(DWORD header) const
{
    switch (header) {
    case HTTP_QUERY_STATUS_CODE:
        return status_ ? std::optional(QByteArray::number(status_)) : std::nullopt;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        return rawCrlf();
    case HTTP_QUERY_RAW_HEADERS: {
        QByteArray raw = rawCrlf();
        // The closing pair of CRLFs becomes two NULs, which end the list. The array is built with
        // an explicit length because a "\0" literal would count as empty.
        raw.replace("\r\n", QByteArray(1, '\0'));
        return raw;
    }
    default:
        if (const char* name = headerName(header))
            return value(name);
        return std::nullopt;
    }
}

std::optional<std::uint64_t> ResponseHeaders::number(const QByteArray& name) const
{
    const std::optional<QByteArray> text = value(name);
    return text ? parseNumber(*text) : std::nullopt;
}

HRESULT ResponseHeaders::query(DWORD option, void* buffer, DWORD* bufferSize) const
{
    if (!buffer || !bufferSize)
        return E_INVALIDARG;
    // The flag bits are masked off so that valueFor() sees the bare header code.
    const auto text = valueFor(option & HTTP_QUERY_HEADER_MASK);
    if (!text)
        return S_FALSE;
    if (option & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64))
        return storeNumber(*text, buffer, bufferSize);
    return storeText(*text, buffer, bufferSize);
}

} // namespace korva::platform
