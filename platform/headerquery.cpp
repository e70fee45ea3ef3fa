/*
 * Answers a header query in two steps: valueFor finds the value as text, then storeNumber or
 * storeText writes it to the caller's buffer, depending on the flag bits of the option. The size
 * field is the buffer's capacity on entry and the stored length on success; a failed query changes
 * neither buffer nor size.
 */
#include "headerquery.h"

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

// The buffer size picks the width, not the flag: exactly 8 bytes takes the 64-bit value, any other
// size of at least 4 takes a DWORD and is set to 4. So 5000000000 fits a size of 8 but is refused
// with a size of 4.
HRESULT storeNumber(const QByteArray& text, void* buffer, DWORD* bufferSize)
{
    const auto number = parseHeaderNumber(text);
    if (!number)
        return E_INVALIDARG;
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
    // The terminating zero must fit too but is not counted in the size handed back: "gzip" needs 5
    // bytes and reports 4.
    if (static_cast<qsizetype>(*bufferSize) < text.size() + 1)
        return E_INVALIDARG;
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()));
    static_cast<char*>(buffer)[text.size()] = '\0';
    *bufferSize = static_cast<DWORD>(text.size());
    return S_OK;
}

std::optional<QByteArray> valueFor(const ResponseHeaders& headers, DWORD header)
{
    switch (header) {
    case HTTP_QUERY_STATUS_CODE:
        // A status of 0 counts as absent, so the query ends in S_FALSE.
        return headers.status() ? std::optional(QByteArray::number(headers.status()))
                                : std::nullopt;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        return headers.rawCrlf();
    case HTTP_QUERY_RAW_HEADERS: {
        QByteArray raw = headers.rawCrlf();
        // The one-byte array is needed because a "\0" literal would count as empty text and the
        // line ends would just vanish.
        raw.replace("\r\n", QByteArray(1, '\0'));
        return raw;
    }
    default:
        if (const char* name = headerName(header))
            return headers.value(name);
        return std::nullopt;
    }
}

} // namespace

HRESULT queryHeader(const ResponseHeaders& headers, DWORD option, void* buffer, DWORD* bufferSize)
{
    if (!buffer || !bufferSize)
        return E_INVALIDARG;
    const auto text = valueFor(headers, option & HTTP_QUERY_HEADER_MASK);
    if (!text)
        return S_FALSE;
    if (option & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64))
        return storeNumber(*text, buffer, bufferSize);
    return storeText(*text, buffer, bufferSize);
}

} // namespace korva::platform
