/*
 * Cracks an address in stages: libcurl parses it, readParts collects the pieces in a CrackedUrl,
 * decodeParts optionally resolves escapes, and the result is copied to the caller's structure. The
 * caller's structure is written last, after parsing and every size check have succeeded, which is
 * what keeps it unchanged on failure. Errors travel as numbers up to InternetCrackUrlA, where
 * fail() records them as the last error.
 */
#include "internetcrack.h"

#include "hexdigit.h"
#include "lasterror.h"

#include <QByteArray>
#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <string>

namespace
{

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

struct CrackedUrl {
    QByteArray scheme;
    QByteArray host;
    QByteArray userName;
    QByteArray password;
    QByteArray path;
    QByteArray extraInfo;
    INTERNET_SCHEME kind = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = 0;
};

int hexValue(char c)
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    return korva::platform::hexDigitValue(static_cast<unsigned char>(c));
}

// Decodes every %xx with two hex digits; anything else is kept as written.
QByteArray percentDecoded(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" stays as it is. "%41" gives 4 *
        // 16 + 1 = 65, the letter A. Decoded output is not scanned again: "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.append(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// True when the part is present; its text goes to out.
bool readPart(CURLU* url, CURLUPart part, unsigned int flags, QByteArray& out)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return false;
    // The text belongs to libcurl, so it is copied before being freed. When the part is absent,
    // out keeps its earlier content, so callers that reuse a variable must check the answer.
    out = QByteArray(text);
    curl_free(text);
    return true;
}

INTERNET_SCHEME schemeKind(const QByteArray& scheme)
{
    if (scheme == "http")
        return INTERNET_SCHEME_HTTP;
    if (scheme == "https")
        return INTERNET_SCHEME_HTTPS;
    if (scheme == "ftp")
        return INTERNET_SCHEME_FTP;
    if (scheme == "file")
        return INTERNET_SCHEME_FILE;
    return INTERNET_SCHEME_UNKNOWN;
}

// The parser reports "/" for an address that ends after its authority
// ("http://host" or "http://host?q"); such an address has no path.
bool hasWrittenPath(const std::string& address)
{
    const std::size_t authority = address.find("://");
    if (authority == std::string::npos)
        return true;
    const std::size_t end = address.find_first_of("/?#", authority + 3);
    return end != std::string::npos && address[end] == '/';
}

DWORD parseErrorFor(CURLUcode code)
{
    switch (code) {
    case CURLUE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CURLUE_BAD_SCHEME:
    case CURLUE_NO_SCHEME:
    case CURLUE_UNSUPPORTED_SCHEME:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    default:
        return ERROR_INTERNET_INVALID_URL;
    }
}

void readParts(CURLU* url, const std::string& address, CrackedUrl& parts)
{
    readPart(url, CURLUPART_SCHEME, 0, parts.scheme);
    readPart(url, CURLUPART_HOST, 0, parts.host);
    readPart(url, CURLUPART_USER, 0, parts.userName);
    readPart(url, CURLUPART_PASSWORD, 0, parts.password);
    if (hasWrittenPath(address))
        readPart(url, CURLUPART_PATH, 0, parts.path);
    QByteArray piece;
    // The parser gives query and fragment without their leading marks, so these are put back;
    // query "q=1" and fragment "top" join to "?q=1#top".
    if (readPart(url, CURLUPART_QUERY, 0, piece))
        parts.extraInfo = '?' + piece;
    if (readPart(url, CURLUPART_FRAGMENT, 0, piece))
        parts.extraInfo += '#' + piece;
    QByteArray port;
    // The flag makes libcurl supply the scheme's default port when none is written, such as 443
    // for https. Where it knows none, the read fails and port stays 0.
    if (readPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT, port))
        parts.port = static_cast<INTERNET_PORT>(port.toUInt());
    parts.kind = schemeKind(parts.scheme);
}

void decodeParts(CrackedUrl& parts)
{
    for (QByteArray* text :
         {&parts.host, &parts.userName, &parts.password, &parts.path, &parts.extraInfo})
        *text = percentDecoded(*text);
}

// Answers ERROR_SUCCESS and fills parts, or the error number of the failure.
DWORD crack(const std::string& address, DWORD flags, CrackedUrl& parts)
{
    UrlHandle url(curl_url(), &curl_url_cleanup);
    if (!url)
        return ERROR_NOT_ENOUGH_MEMORY;
    // The flags admit schemes libcurl cannot transfer, keep "/a/../b" from being shortened, and
    // allow spaces. No flag asks for a default or guessed scheme, so an address without one is an
    // error.
    const CURLUcode code =
        curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE);
    if (code != CURLUE_OK)
        return parseErrorFor(code);
    readParts(url.get(), address, parts);
    // Decoding must follow the split: an escaped "%3F" in the path becomes a '?' there and cannot
    // start the extra information.
    if (flags & (ICU_DECODE | ICU_ESCAPE))
        decodeParts(parts);
    return ERROR_SUCCESS;
}

bool fits(const char* buffer, DWORD capacity, const QByteArray& text)
{
    // Equality is enough, because the capacity leaves out the byte for the terminating zero.
    return buffer == nullptr || static_cast<qsizetype>(capacity) >= text.size();
}

bool allFit(const URL_COMPONENTSA& c, const CrackedUrl& parts)
{
    return fits(c.lpszScheme, c.dwSchemeLength, parts.scheme) &&
           fits(c.lpszHostName, c.dwHostNameLength, parts.host) &&
           fits(c.lpszUserName, c.dwUserNameLength, parts.userName) &&
           fits(c.lpszPassword, c.dwPasswordLength, parts.password) &&
           fits(c.lpszUrlPath, c.dwUrlPathLength, parts.path) &&
           fits(c.lpszExtraInfo, c.dwExtraInfoLength, parts.extraInfo);
}

// Relies on allFit having passed, as it checks no size itself. The length field changes from
// capacity to actual length, so a caller reusing the structure must set the capacities again.
void copyPart(char* buffer, DWORD& length, const QByteArray& text)
{
    if (buffer == nullptr)
        return;
    std::copy(text.cbegin(), text.cend(), buffer);
    buffer[text.size()] = '\0';
    length = static_cast<DWORD>(text.size());
}

void copyParts(URL_COMPONENTSA& c, const CrackedUrl& parts)
{
    copyPart(c.lpszScheme, c.dwSchemeLength, parts.scheme);
    copyPart(c.lpszHostName, c.dwHostNameLength, parts.host);
    copyPart(c.lpszUserName, c.dwUserNameLength, parts.userName);
    copyPart(c.lpszPassword, c.dwPasswordLength, parts.password);
    copyPart(c.lpszUrlPath, c.dwUrlPathLength, parts.path);
    copyPart(c.lpszExtraInfo, c.dwExtraInfoLength, parts.extraInfo);
    c.nScheme = parts.kind;
    c.nPort = parts.port;
}

BOOL fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace

BOOL InternetCrackUrlA(const char* lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                       URL_COMPONENTSA* lpUrlComponents)
{
    if (lpszUrl == nullptr || lpUrlComponents == nullptr || lpUrlComponents->dwStructSize == 0)
        return fail(ERROR_INVALID_PARAMETER);
    const std::string address =
        dwUrlLength == 0 ? std::string(lpszUrl) : std::string(lpszUrl, dwUrlLength);
    CrackedUrl parts;
    const DWORD error = crack(address, dwFlags, parts);
    if (error != ERROR_SUCCESS)
        return fail(error);
    // Every part is checked before the first is copied, so one short buffer cannot leave the
    // others half filled.
    if (!allFit(*lpUrlComponents, parts))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    copyParts(*lpUrlComponents, parts);
    return 1;
}
