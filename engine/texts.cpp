/*
 * Turns numeric codes into user-visible text by linear search through three constant tables of
 * code and UTF-8 literal, one for each family of codes. A code missing from its table falls back
 * to a fixed prefix and the number itself. The result-code path builds on the others: it hands
 * codes that carry an HTTP status to the HTTP lookup, and for a code it cannot find it appends the
 * system's own message after trimming its end. The one piece of state is a list of ready-made
 * progress texts, built on first use and read-only afterwards, so calls need no order among
 * themselves.
 */
#include "texts.h"

#include "messagetable.h"

#include <algorithm>
#include <array>

namespace korva
{

namespace
{

// One table row. The code type is a parameter because HTTP statuses are looked up as signed
// numbers, while progress and result codes are compared as unsigned 32-bit patterns.
template <typename Code> struct TextRow {
    Code code;
    // UTF-8, and not plain ASCII in several rows, so it has to be converted with fromUtf8; a
    // Latin-1 conversion would garble the Cyrillic texts. It must not be null, since findText uses
    // null to say that a code has no row.
    const char* text;
};

// Searches from the front, so the rows need no sorting, and if a code were listed twice the first
// row would win. The pointer returned refers to a string literal and stays valid for the whole
// run. Code is deduced from the table and from the argument alike, so a caller must pass exactly
// the table's code type or the call does not compile. The array sizes are written by hand: a row
// added without raising the count is a compile error, while a count set too high leaves trailing
// rows with code 0 and a null text.
template <typename Code, std::size_t N>
const char* findText(const std::array<TextRow<Code>, N>& table, Code code)
{
    const auto row = std::find_if(table.begin(), table.end(),
                                  [code](const TextRow<Code>& r) { return r.code == code; });
    return row == table.end() ? nullptr : row->text;
}

// HTTP response status codes.
constexpr std::array<TextRow<qint32>, 40> httpStatusTexts{{
    {0, "OK"},
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Не найдено"},
    {405, "Method Not Allowed"},
    {406, "None Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
}};

// Progress status codes of the URL moniker services (0 is no status code of
// theirs but has a text).
constexpr std::array<TextRow<quint32>, 34> bindStatusTexts{{
    {0, "OK"},
    {1, "Поиск ресурса..."},                           // BINDSTATUS_FINDINGRESOURCE
    {2, "Соединение..."},                              // BINDSTATUS_CONNECTING
    {3, "Server redirecting client..."},               // BINDSTATUS_REDIRECTING
    {4, "Beginning to download data..."},              // BINDSTATUS_BEGINDOWNLOADDATA
    {5, "Скачивание данных..."},                       // BINDSTATUS_DOWNLOADINGDATA
    {6, "Ending data download..."},                    // BINDSTATUS_ENDDOWNLOADDATA
    {7, "Beginning to download components..."},        // BINDSTATUS_BEGINDOWNLOADCOMPONENTS
    {8, "Установка компонентов..."},                   // BINDSTATUS_INSTALLINGCOMPONENTS
    {9, "Ending component download..."},               // BINDSTATUS_ENDDOWNLOADCOMPONENTS
    {10, "Using cached copy..."},                      // BINDSTATUS_USINGCACHEDCOPY
    {11, "Sending request..."},                        // BINDSTATUS_SENDINGREQUEST
    {12, "CLSID available..."},                        // BINDSTATUS_CLASSIDAVAILABLE
    {13, "MIME type available..."},                    // BINDSTATUS_MIMETYPEAVAILABLE
    {14, "Cache file name available..."},              // BINDSTATUS_CACHEFILENAMEAVAILABLE
    {15, "Synchronous operation has started..."},      // BINDSTATUS_BEGINSYNCOPERATION
    {16, "Ending synchronous operation..."},           // BINDSTATUS_ENDSYNCOPERATION
    {17, "Beginning to upload data..."},               // BINDSTATUS_BEGINUPLOADDATA
    {18, "Uploading data..."},                         // BINDSTATUS_UPLOADINGDATA
    {19, "Ending data upload..."},                     // BINDSTATUS_ENDUPLOADDATA
    {20, "Protocol handler CLSID is available..."},    // BINDSTATUS_PROTOCOLCLASSID
    {21, "Encoding data..."},                          // BINDSTATUS_ENCODING
    {22, "Verified MIME type is available..."},        // BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE
    {23, "Class install location is available..."},    // BINDSTATUS_CLASSINSTALLLOCATION
    {24, "Decoding data..."},                          // BINDSTATUS_DECODING
    {25, "Pluggable MIME handler is being loaded..."}, // BINDSTATUS_LOADINGMIMEHANDLER
    {26, "Content-Disposition resource is an attachment..."}, // BINDSTATUS_CONTENTDISPOSITIONATTACH
    {27, "New MIME type available for resource..."},          // BINDSTATUS_FILTERREPORTMIMETYPE
    {28, "CLSID to return on BindToObject..."},               // BINDSTATUS_CLSIDCANINSTANTIATE
    {29, "IUnknown interface has been released..."},          // BINDSTATUS_IUNKNOWNAVAILABLE
    {30, "Connected directly to the pluggable protocol handler..."}, // BINDSTATUS_DIRECTBIND
    {31, "Raw MIME type..."},                                        // BINDSTATUS_RAWMIMETYPE
    {32, "Proxy server has been detected..."},                       // BINDSTATUS_PROXYDETECTING
    {33, "Valid types of range requests..."},                        // BINDSTATUS_ACCEPTRANGES
}};

// Result codes (as 32-bit patterns) and Internet-services error numbers.
constexpr std::array<TextRow<quint32>, 50> resultCodeTexts{{
    {0, "OK"},                                             // S_OK
    {0x80004004u, "Cancelled ..."},                        // E_ABORT
    {0x80030005u, "Unable to access the storage object."}, // STG_E_ACCESSDENIED
    {0x800401E0u, "The operation was unable to connect to the storage, possibly because a network "
                  "device could not be connected to. For more information, see "
                  "IMoniker::BindToObject."}, // MK_E_CONNECTMANUALLY
    {0x800401E1u, "The operation could not be completed within the time limit specified by the "
                  "bind context's BIND_OPTS structure."}, // MK_E_EXCEEDEDDEADLINE
    {0x800401E4u, "Неправильно введен адрес"},            // MK_E_SYNTAX
    {0x800401E7u,
     "An intermediate object was found but it did not support an interface required for an "
     "operation. For example, an item moniker returns this value if its container does not support "
     "the IOleItemContainer interface."}, // MK_E_INTERMEDIATEINTERFACENOTSUPPORTED
    {0x800401EDu,
     "The object identified by the moniker does not have its own storage."}, // MK_E_NOSTORAGE
    {0x8007000Eu, "There was insufficient memory ..."},                      // E_OUTOFMEMORY
    {0x80070057u, "One or more parameters are invalid."},                    // E_INVALIDARG
    {0x800C0002u, "The URL could not be parsed."},                           // INET_E_INVALID_URL
    {0x800C0003u, "No Internet session was established."},                   // INET_E_NO_SESSION
    {0x800C0004u, "The attempt to connect to the Internet has failed."}, // INET_E_CANNOT_CONNECT
    {0x800C0005u, "The server or proxy was not found."}, // INET_E_RESOURCE_NOT_FOUND
    {0x800C0006u, "Объект не найден."},                  // INET_E_OBJECT_NOT_FOUND
    {0x800C0007u,
     "An Internet connection was established, but the data cannot be retrieved."}, // INET_E_DATA_NOT_AVAILABLE
    {0x800C0008u,
     "The download has failed (the connection was interrupted)."}, // INET_E_DOWNLOAD_FAILURE
    {0x800C0009u,
     "Authentication is needed to access the object."}, // INET_E_AUTHENTICATION_REQUIRED
    {0x800C000Au,
     "The object is not in one of the acceptable MIME types."}, // INET_E_NO_VALID_MEDIA
    {0x800C000Bu, "The Internet connection has timed out."},    // INET_E_CONNECTION_TIMEOUT
    {0x800C000Cu, "The request was invalid."},                  // INET_E_INVALID_REQUEST
    {0x800C000Du, "The protocol is not known and no pluggable protocols have been entered that "
                  "match."},                              // INET_E_UNKNOWN_PROTOCOL
    {0x800C000Eu, "A security problem was encountered."}, // INET_E_SECURITY_PROBLEM
    {0x800C000Fu, "The object could not be loaded."},     // INET_E_CANNOT_LOAD_DATA
    {0x800C0010u, "CoCreateInstance failed."},            // INET_E_CANNOT_INSTANTIATE_OBJECT
    {0x800C0011u, "Use the default action."},             // INET_E_DEFAULT_ACTION
    {0x800C0013u, "The requested option is unknown."},    // INET_E_QUERYOPTION_UNKNOWN
    {0x800C0014u, "The request is being redirected."},    // INET_E_REDIRECTING
    {0x800C0015u, "The request is being redirected to a directory."}, // INET_E_REDIRECT_TO_DIR
    {0x800C0016u, "The requested resource could not be locked."},     // INET_E_CANNOT_LOCK_REQUEST
    {0x800C0017u, "Reissue request with extended Binding."},          // INET_E_USE_EXTEND_BINDING
    {0x800C0018u, "Binding is terminated."},                          // INET_E_TERMINATED_BIND
    {0x800C0100u, "Permission to download is declined."}, // INET_E_CODE_DOWNLOAD_DECLINED
    {0x800C0200u, "Result is dispatched."},               // INET_E_RESULT_DISPATCHED
    {0x800C0300u,
     "Cannot replace a protected System File Protection (SFP) file."}, // INET_E_CANNOT_REPLACE_SFP_FILE
    {12037, "SSL certificate date that was received from the server is bad. The certificate is "
            "expired."}, // ERROR_INTERNET_SEC_CERT_DATE_INVALID
    {12038, "SSL certificate common name (host name field) is incorrect???for example, "
            "if you entered downloads.example.com and the common name on the "
            "certificate says files.example.net."}, // ERROR_INTERNET_SEC_CERT_CN_INVALID
    {12039, "The application is moving from a non-SSL to an SSL connection because of a "
            "redirect."}, // ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR
    {12040, "The application is moving from an SSL to an non-SSL connection because of a "
            "redirect."}, // ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR
    {12041, "The content is not entirely secure. Some of the content being viewed may have come "
            "from unsecured servers."}, // ERROR_INTERNET_MIXED_SECURITY
    {12042, "The application is posting and attempting to change multiple lines of text on a "
            "server that is not secure."}, // ERROR_INTERNET_CHG_POST_IS_NON_SECURE
    {12043,
     "The application is posting data to a server that is not secure."}, // ERROR_INTERNET_POST_IS_NON_SECURE
    {12044,
     "The server is requesting client authentication."}, // ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED
    {12045, "The function is unfamiliar with the Certificate Authority that generated the server's "
            "certificate."}, // ERROR_INTERNET_INVALID_CA
    {12046,
     "Client authorization is not set up on this computer."}, // ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP
    {12054,
     "The requested resource requires Fortezza authentication."}, // ERROR_INTERNET_FORTEZZA_LOGIN_NEEDED
    {12055, "The SSL certificate contains errors."},              // ERROR_INTERNET_SEC_CERT_ERRORS
    {12057, "SSL Certificate revision failed."}, // ERROR_INTERNET_SEC_CERT_REV_FAILED
    {12168,
     "The redirection requires user confirmation."}, // ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION
    {12170, "SSL certificate was revoked."},         // ERROR_INTERNET_SEC_CERT_REVOKED
}};

// Counted in QString's UTF-16 units, not in bytes: a Cyrillic letter counts as one, a character
// outside the basic plane as two.
constexpr int longestSystemMessage = 255;

// Tells which characters cleanSystemMessage may drop from the end. The comparison with 0x20 takes
// in the blank, tab, carriage return, line feed and the other control characters below the blank;
// a no-break space (0xA0) or a delete character (0x7F) is kept.
bool isTrimmedAtEnd(QChar c)
{
    return c.unicode() <= 0x20 || c == QLatin1Char('.');
}

} // namespace

// Code 0 has a row of its own and gives "OK", the same as 200. Negative numbers are accepted and
// simply find no row, so -1 gives "Unknown Response: -1".
QString HttpStatusToText(qint32 Code)
{
    if (const char* text = findText(httpStatusTexts, Code))
        return QString::fromUtf8(text);
    return QStringLiteral("Unknown Response: ") + QString::number(Code);
}

// Returns a copy of a ready-made QString, which shares its characters with the stored one, so a
// known code costs a search but no new conversion. The list is a function-local static: its first
// construction is guarded by the language, so threads that arrive together still see it built once
// and complete.
QString BindStatusToText(quint32 Code)
{
    // Every download reports a handful of these: each text is made once.
    static const auto texts = [] {
        std::array<QString, bindStatusTexts.size()> made;
        // Keeps the same order as the table: made[i] belongs to row i. The return below relies on
        // this when it uses a row's position as the index.
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = QString::fromUtf8(bindStatusTexts[i].text);
        return made;
    }();
    // Searches here instead of through findText because the row's position is needed, not its
    // literal. Going by position also means the codes need not equal their indexes, so a gap or a
    // new order in the table would do no harm.
    const auto row = std::find_if(bindStatusTexts.begin(), bindStatusTexts.end(),
                                  [Code](const auto& r) { return r.code == Code; });
    // For code 5 the row found is the sixth, its distance from the beginning is 5, and texts[5] is
    // the converted form of that same row. Code 34 finds no row and falls through to "Unknown
    // Bindstatus: 34".
    if (row != bindStatusTexts.end())
        return texts[static_cast<std::size_t>(row - bindStatusTexts.begin())];
    return QStringLiteral("Unknown Bindstatus: ") + QString::number(Code);
}

// Tries three sources in order: an HTTP status carried in the code, the table, then the system's
// message. The first that applies decides, so a code taken as an HTTP status never reaches the
// table.
QString ResultCodeToText(HRESULT Code)
{
    if (isHttpStatusResult(Code)) {
        const int status = httpStatusOfResult(Code);
        // The number is put in front even when the status has no text, so it then appears twice: a
        // status of 418 reads "418 Unknown Response: 418".
        return QString::number(status) + QLatin1Char(' ') + HttpStatusToText(status);
    }
    // The table holds result codes as unsigned patterns, while the header promises signed decimal
    // for the fallback, hence the cast for the search only. The value -2147467260 becomes
    // 0x80004004 and finds "Cancelled ...". The Internet-services numbers, such as 12037, are
    // small and positive and pass through the cast unchanged.
    if (const char* text = findText(resultCodeTexts, static_cast<quint32>(Code)))
        return QString::fromUtf8(text);
    // Code is printed uncast here, so the pattern 0x80004005 shows as -2147467259. When the
    // cleaned message is empty, the text ends with the blank after the number.
    return QStringLiteral("Ошибка: ") + QString::number(Code) + QLatin1Char(' ') +
           cleanSystemMessage(systemMessageText(Code));
}

// Works on the end alone: line breaks and full stops inside the message stay where they are. An
// empty message, or one made up only of blanks, control characters and full stops, gives an empty
// result.
QString cleanSystemMessage(const QString& message)
{
    // The length is tested before trimming, so what would be trimmed counts too: 255 units pass,
    // while 256 units ending in a line break are dropped whole even though the trimmed text would
    // have fitted.
    if (message.size() > longestSystemMessage)
        return {};
    qsizetype length = message.size();
    // The test for length > 0 has to come first: it stops the loop on a message that is trimmed
    // away completely, before at() is asked for index -1. "Access denied." followed by a carriage
    // return and a line feed has 16 units; the loop removes the line feed, the carriage return and
    // the full stop, and stops at 13.
    while (length > 0 && isTrimmedAtEnd(message.at(length - 1)))
        --length;
    return message.left(length);
}

} // namespace korva
