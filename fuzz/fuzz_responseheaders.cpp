// Response headers: the input is a header block as a server sends it. It goes
// to ResponseHeaders line by line as the binding hands it over, and then every
// query a transfer can ask is asked with the buffer sizes it gives, with
// buffers too small and without buffers; names taken from the block are looked
// up. The same block also goes through the request header parser, which reads
// the header lines a caller hands back.
#include "fuzzsupport.h"
#include "headerquery.h"
#include "requestheaders.h"
#include "urlmon.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using korva::fuzz::bytesOf;
using korva::platform::ResponseHeaders;

namespace
{

struct NamedHeader {
    DWORD query;
    const char* name; // nullptr: not a header line of that name
};

// clang-format off
constexpr NamedHeader queries[] = {
    {HTTP_QUERY_CONTENT_TYPE, "Content-Type"},
    {HTTP_QUERY_CONTENT_LENGTH, "Content-Length"},
    {HTTP_QUERY_LAST_MODIFIED, "Last-Modified"},
    {HTTP_QUERY_CONTENT_ENCODING, "Content-Encoding"},
    {HTTP_QUERY_LOCATION, "Location"},
    {HTTP_QUERY_ACCEPT_RANGES, "Accept-Ranges"},
    {HTTP_QUERY_CONTENT_DISPOSITION, "Content-Disposition"},
    {HTTP_QUERY_ETAG, "ETag"},
    {HTTP_QUERY_CONTENT_RANGE, "Content-Range"},
    {HTTP_QUERY_STATUS_CODE, nullptr},
    {HTTP_QUERY_RAW_HEADERS, nullptr},
    {HTTP_QUERY_RAW_HEADERS_CRLF, nullptr},
    {0, nullptr},
    {HTTP_QUERY_HEADER_MASK, nullptr},
};
// clang-format on

constexpr DWORD numberFlags[] = {HTTP_QUERY_FLAG_NUMBER, HTTP_QUERY_FLAG_NUMBER64};

// What a transfer gives a text query: 2048 bytes and the terminating zero.
constexpr DWORD textQuerySize = 2049;

constexpr unsigned char untouched = 0xA5;

// The block as the binding passes libcurl's header lines on: each line without
// its line end; a status line starts a new response, an empty line ends one.
void feed(ResponseHeaders& headers, const QByteArray& block)
{
    for (QByteArray line : block.split('\n')) {
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/"))
            headers.begin(line);
        else if (!line.isEmpty())
            headers.addLine(line);
    }
}

bool isUntouched(const unsigned char* bytes, DWORD size)
{
    return std::all_of(bytes, bytes + size, [](unsigned char c) { return c == untouched; });
}

// One query into a buffer of exactly size bytes, so that a write past it is
// caught; a query that does not answer S_OK leaves buffer and size alone.
// Answers the stored size, or nothing.
std::optional<DWORD> query(const ResponseHeaders& headers, const NamedHeader& header, DWORD flags,
                           DWORD size)
{
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    std::memset(buffer.get(), untouched, size);
    DWORD stored = size;
    const HRESULT answer = queryHeader(headers, header.query | flags, buffer.get(), &stored);
    if (answer != S_OK) {
        FUZZ_CHECK(answer == S_FALSE || answer == E_INVALIDARG);
        FUZZ_CHECK(stored == size);
        FUZZ_CHECK(isUntouched(buffer.get(), size));
        return std::nullopt;
    }
    if (flags != 0) {
        FUZZ_CHECK(stored == sizeof(DWORD) || stored == sizeof(ULONGLONG));
        FUZZ_CHECK(stored <= size);
        FUZZ_CHECK(isUntouched(buffer.get() + stored, size - stored));
        return stored;
    }
    FUZZ_CHECK(stored < size);
    FUZZ_CHECK(buffer[stored] == '\0');
    FUZZ_CHECK(isUntouched(buffer.get() + stored + 1, size - stored - 1));
    if (header.name) {
        const std::optional<QByteArray> value = headers.value(header.name);
        FUZZ_CHECK(value && value->size() == static_cast<qsizetype>(stored));
        FUZZ_CHECK(std::memcmp(buffer.get(), value->constData(), stored) == 0);
    }
    return stored;
}

void queryEverything(const ResponseHeaders& headers, DWORD blockSize)
{
    for (const NamedHeader& header : queries) {
        // As text: the size a transfer gives, one large enough for any answer,
        // and the sizes around the answer's own length.
        for (DWORD size : {DWORD{0}, DWORD{1}, textQuerySize})
            query(headers, header, 0, size);
        if (const std::optional<DWORD> length = query(headers, header, 0, 2 * blockSize + 8)) {
            FUZZ_CHECK(!query(headers, header, 0, *length));
            FUZZ_CHECK(query(headers, header, 0, *length + 1) == length);
        }
        for (DWORD flags : numberFlags) {
            for (DWORD size : {0, 3, 4, 7, 8, 9})
                query(headers, header, flags, size);
        }
        DWORD size = textQuerySize;
        FUZZ_CHECK(queryHeader(headers, header.query, nullptr, &size) == E_INVALIDARG);
        char byte = 0;
        FUZZ_CHECK(queryHeader(headers, header.query, &byte, nullptr) == E_INVALIDARG);
    }
}

// Looks up the name before the ':' of the first lines, as written and in
// other case and with blanks around it.
void lookUpNames(const ResponseHeaders& headers, const QByteArray& block)
{
    const QList<QByteArray> lines = block.split('\n');
    for (qsizetype i = 0; i < lines.size() && i < 16; ++i) {
        const QByteArray name = lines[i].left(lines[i].indexOf(':'));
        for (const QByteArray& asked : {name, name.toUpper(), name.toLower(), " " + name + " "}) {
            const std::optional<QByteArray> first = headers.value(asked);
            const QList<QByteArray> all = headers.values(asked);
            FUZZ_CHECK(first.has_value() == !all.isEmpty());
            FUZZ_CHECK(!first || *first == all.first());
        }
    }
}

void checkRequestHeaders(const QByteArray& block)
{
    const korva::platform::RequestHeaders parsed = korva::platform::parseRequestHeaders(block);
    for (const QByteArray& field : parsed.fields) {
        FUZZ_CHECK(!field.contains('\r') && !field.contains('\n') && !field.contains('\0'));
        FUZZ_CHECK(field.indexOf(':') > 0);
    }
    FUZZ_CHECK(!parsed.userAgent.contains('\r') && !parsed.userAgent.contains('\n'));
    FUZZ_CHECK(!parsed.userAgent.endsWith(' ') && !parsed.userAgent.endsWith('\t'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray block = bytesOf(data, size);
    ResponseHeaders headers;
    feed(headers, block);
    FUZZ_CHECK(headers.status() >= 0 && headers.status() < 1000);
    queryEverything(headers, static_cast<DWORD>(size));
    lookUpNames(headers, block);
    checkRequestHeaders(block);
    return 0;
}
