/*
 * Checks the wording given for HTTP statuses, bind statuses and result codes, and the trimming of
 * system messages. Each of the three tables runs through one helper, which compares the listed
 * codes exactly and then probes the codes around and between them with a predicate that recognises
 * the fallback text. For result codes that predicate looks only at the start of the text, so
 * further tests pin down complete fallback texts, the host name message and results that carry an
 * HTTP status. Texts are compared as UTF-8, because some rows are in Russian.
 */
#include "texts.h"

#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace korva;

namespace
{

// The code type is a parameter because signedness shows in the text: statuses are listed as signed
// numbers, bind statuses and result codes as unsigned patterns, and the later cases as HRESULT.
template <typename Code> struct CodeText {
    Code code;
    const char* text;
};

// The three tables whole. Every code not listed falls back to a text that
// carries the number.

// clang-format off
const CodeText<qint32> httpStatusRows[] = {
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
};

// The codes run from 0 to 33 without a gap, so 34 is the first one above the table that must give
// the fallback.
const CodeText<quint32> bindStatusRows[] = {
    {0, "OK"},
    {1, "Поиск ресурса..."},
    {2, "Соединение..."},
    {3, "Server redirecting client..."},
    {4, "Beginning to download data..."},
    {5, "Скачивание данных..."},
    {6, "Ending data download..."},
    {7, "Beginning to download components..."},
    {8, "Установка компонентов..."},
    {9, "Ending component download..."},
    {10, "Using cached copy..."},
    {11, "Sending request..."},
    {12, "CLSID available..."},
    {13, "MIME type available..."},
    {14, "Cache file name available..."},
    {15, "Synchronous operation has started..."},
    {16, "Ending synchronous operation..."},
    {17, "Beginning to upload data..."},
    {18, "Uploading data..."},
    {19, "Ending data upload..."},
    {20, "Protocol handler CLSID is available..."},
    {21, "Encoding data..."},
    {22, "Verified MIME type is available..."},
    {23, "Class install location is available..."},
    {24, "Decoding data..."},
    {25, "Pluggable MIME handler is being loaded..."},
    {26, "Content-Disposition resource is an attachment..."},
    {27, "New MIME type available for resource..."},
    {28, "CLSID to return on BindToObject..."},
    {29, "IUnknown interface has been released..."},
    {30, "Connected directly to the pluggable protocol handler..."},
    {31, "Raw MIME type..."},
    {32, "Proxy server has been detected..."},
    {33, "Valid types of range requests..."},
};

// Result codes as 32-bit patterns; 12038 has a text of its own below.
const CodeText<quint32> resultCodeRows[] = {
    {0, "OK"},
    {0x80004004u, "Cancelled ..."},
    {0x80030005u, "Unable to access the storage object."},
    {0x800401E0u, "The operation was unable to connect to the storage, possibly because a network device could not be connected to. For more information, see IMoniker::BindToObject."},
    {0x800401E1u, "The operation could not be completed within the time limit specified by the bind context's BIND_OPTS structure."},
    {0x800401E4u, "Неправильно введен адрес"},
    {0x800401E7u, "An intermediate object was found but it did not support an interface required for an operation. For example, an item moniker returns this value if its container does not support the IOleItemContainer interface."},
    {0x800401EDu, "The object identified by the moniker does not have its own storage."},
    {0x8007000Eu, "There was insufficient memory ..."},
    {0x80070057u, "One or more parameters are invalid."},
    {0x800C0002u, "The URL could not be parsed."},
    {0x800C0003u, "No Internet session was established."},
    {0x800C0004u, "The attempt to connect to the Internet has failed."},
    {0x800C0005u, "The server or proxy was not found."},
    {0x800C0006u, "Объект не найден."},
    {0x800C0007u, "An Internet connection was established, but the data cannot be retrieved."},
    {0x800C0008u, "The download has failed (the connection was interrupted)."},
    {0x800C0009u, "Authentication is needed to access the object."},
    {0x800C000Au, "The object is not in one of the acceptable MIME types."},
    {0x800C000Bu, "The Internet connection has timed out."},
    {0x800C000Cu, "The request was invalid."},
    {0x800C000Du, "The protocol is not known and no pluggable protocols have been entered that match."},
    {0x800C000Eu, "A security problem was encountered."},
    {0x800C000Fu, "The object could not be loaded."},
    {0x800C0010u, "CoCreateInstance failed."},
    {0x800C0011u, "Use the default action."},
    {0x800C0013u, "The requested option is unknown."},
    {0x800C0014u, "The request is being redirected."},
    {0x800C0015u, "The request is being redirected to a directory."},
    {0x800C0016u, "The requested resource could not be locked."},
    {0x800C0017u, "Reissue request with extended Binding."},
    {0x800C0018u, "Binding is terminated."},
    {0x800C0100u, "Permission to download is declined."},
    {0x800C0200u, "Result is dispatched."},
    {0x800C0300u, "Cannot replace a protected System File Protection (SFP) file."},
    {12037, "SSL certificate date that was received from the server is bad. The certificate is expired."},
    {12039, "The application is moving from a non-SSL to an SSL connection because of a redirect."},
    {12040, "The application is moving from an SSL to an non-SSL connection because of a redirect."},
    {12041, "The content is not entirely secure. Some of the content being viewed may have come from unsecured servers."},
    {12042, "The application is posting and attempting to change multiple lines of text on a server that is not secure."},
    {12043, "The application is posting data to a server that is not secure."},
    {12044, "The server is requesting client authentication."},
    {12045, "The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
    {12046, "Client authorization is not set up on this computer."},
    {12054, "The requested resource requires Fortezza authentication."},
    {12055, "The SSL certificate contains errors."},
    {12057, "SSL Certificate revision failed."},
    {12168, "The redirection requires user confirmation."},
    {12170, "SSL certificate was revoked."},
};
// clang-format on

constexpr quint32 hostNameMismatch = 12038;

// Checks every row against text(code), and that every code without a row
// among 0 to 999, `others` and the codes within 16 of a row's code gets a text
// that isFallback accepts.
template <typename Code, std::size_t N, typename Text, typename IsFallback>
void expectWholeTable(const CodeText<Code> (&rows)[N], Text text, QList<Code> others,
                      IsFallback isFallback)
{
    // Holds the codes that need no further fallback check: first those with a row, later also
    // those already probed.
    QSet<Code> seen;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(text(row.code).toStdString(), row.text);
        seen.insert(row.code);
        // The step is cast to the code's own type so that unsigned codes wrap instead of going
        // negative: row 0 with step -1 probes 0xFFFFFFFF in an unsigned table and -1 in the signed
        // one. Neighbours are only collected here, not checked, because a neighbour may have a row
        // further down, as 201 does next to 200.
        for (int step = -16; step <= 16; ++step)
            others << static_cast<Code>(row.code + static_cast<Code>(step));
    }
    for (Code code = 0; code < 1000; ++code)
        others << code;
    // Failures are gathered as "code: text" and compared once at the end, so a broken fallback
    // gives one list instead of a separate failure for each of over a thousand codes.
    std::vector<std::string> wrong;
    for (const Code code : others) {
        // This must run after the first loop has finished, when seen holds every row; otherwise a
        // listed code would be held to the fallback form.
        if (!seen.contains(code) && !isFallback(code, text(code)))
            wrong.push_back(std::to_string(code) + ": " + text(code).toStdString());
        // The neighbourhoods of close rows overlap each other and the range 0 to 999, so marking a
        // code here keeps it from being probed and reported twice.
        seen.insert(code);
    }
    EXPECT_EQ(wrong, std::vector<std::string>());
}

// The fallback that is prefix and the code in decimal.
auto numberAfter(const QString& prefix)
{
    // The prefix is captured by value because the lambda outlives the call, and with it the
    // temporary string that the parameter refers to. The generic code parameter keeps its sign
    // into QString::number, so the same pattern of 32 set bits reads -1 as qint32 and 4294967295
    // as quint32.
    return
        [prefix](auto code, const QString& text) { return text == prefix + QString::number(code); };
}

TEST(HttpStatusToText, GivesEveryRowItsTextAndOtherCodesTheSignedFallback)
{
    // Negative codes and both limits of the type lie far from the rows, so they are added by hand;
    // -1 must give "Unknown Response: -1".
    expectWholeTable(httpStatusRows, HttpStatusToText,
                     {-1, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()},
                     numberAfter("Unknown Response: "));
}

TEST(BindStatusToText, GivesEveryRowItsTextAndOtherCodesTheUnsignedFallback)
{
    // Both extra codes have the top bit set, which shows a fallback that formats them as signed:
    // 0x80000000 must read 2147483648, without a minus sign.
    expectWholeTable(bindStatusRows, BindStatusToText, {0x80000000u, 0xFFFFFFFFu},
                     numberAfter("Unknown Bindstatus: "));
}

TEST(ResultCodeToText, GivesEveryRowItsTextAndOtherCodesTheFallback)
{
    // The Internet-services numbers and the facility of the URL moniker
    // services, where rows and gaps alternate.
    QList<quint32> others;
    for (quint32 code = 12000; code <= 12200; ++code)
        others << code;
    for (quint32 code = 0x800C0000u; code <= 0x800C0400u; ++code)
        others << code;
    // The rows hold bit patterns but the function takes a signed HRESULT, so 0x80004005 is passed
    // on as -2147467259.
    const auto text = [](quint32 code) { return ResultCodeToText(static_cast<HRESULT>(code)); };
    expectWholeTable(resultCodeRows, text, others, [](quint32 code, const QString& text) {
        // 12038 has no row yet does not give the fallback, so it is let through here and checked
        // in the next test. For the other codes only the start is compared, since a system message
        // may follow. The blank after the number belongs to the check: without it, a text for 9990
        // would pass for 999.
        return code == hostNameMismatch ||
               text.startsWith("Ошибка: " + QString::number(static_cast<HRESULT>(code)) + " ");
    });
}

// The two host names in the text are examples of our own choosing.
TEST(ResultCodeToText, HostNameMismatchTextKeepsItsQuestionMarks)
{
    // The anchors make the pattern cover the whole text, while the two groups accept any host
    // names free of blanks. The second group gives back the final full stop, which the pattern
    // matches separately.
    const QRegularExpression form(
        "^SSL certificate common name \\(host name field\\) is incorrect\\?\\?\\?for example, "
        "if you entered (\\S+) and the common name on the certificate says (\\S+)\\.$");
    const QRegularExpressionMatch match = form.match(ResultCodeToText(hostNameMismatch));
    // A failed match has to end the test here, since both captures would then be empty and the
    // comparison below would say nothing about the names.
    ASSERT_TRUE(match.hasMatch()) << qPrintable(ResultCodeToText(hostNameMismatch));
    // The message describes a mismatch, so an example with the same name twice would contradict
    // it.
    EXPECT_NE(match.captured(1), match.captured(2));
}

// Compares complete texts, including the trailing blank that stays when no message is found. The
// number is the signed reading of the 32 bits: 0x80070005 prints as -2147024891, and its low word
// 5 leads to the same kind of system text that the plain code 2 gets.
TEST(ResultCodeToText, FallbackCarriesTheSignedCodeAndTheCleanedSystemMessage)
{
    // clang-format off
    const CodeText<HRESULT> cases[] = {
        // A system message loses its full stop.
        {E_FAIL,                      "Ошибка: -2147467259 Unknown error"},
        {hresultFromBits(0x800C0012), "Ошибка: -2146697198 Use the default settings"},
        // A system error found both as itself and wrapped in a result code.
        {2,                           "Ошибка: 2 The system cannot find the file"},
        {hresultFromBits(0x80070005), "Ошибка: -2147024891 Access is denied"},
        // Our own failures: the system's text for an errno, the binding's own texts.
        {hresultFromErrno(ENOSPC),    "Ошибка: -1595015140 No space left on device"},
        {resultTooManyRedirects,      "Ошибка: -1594949631 The redirect limit was exceeded"},
        {resultHeaderTooLarge,        "Ошибка: -1594949630 The server's response header is too large"},
        {resultMalformedResponse,     "Ошибка: -1594949629 The server's answer is not a valid HTTP response"},
        // Without a system message the text ends in the blank.
        {12047,                       "Ошибка: 12047 "},
        {hresultFromBits(0x800C0999), "Ошибка: -2146694759 "},
        {-1,                          "Ошибка: -1 "},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ResultCodeToText(c.code).toStdString(), c.text);
    }
}

// A status without a row still counts as a status, so 599 appears twice: once in front and once
// inside the fallback wording of HttpStatusToText. The lower limit is tested with 99, whose result
// is 0x80190063, or -2145845149 when signed, and which gets the ordinary error text.
TEST(ResultCodeToText, HttpStatusResultsGiveTheStatusAndItsText)
{
    // clang-format off
    const CodeText<HRESULT> cases[] = {
        {hresultFromHttpStatus(404), "404 Не найдено"},
        {hresultFromHttpStatus(503), "503 Service Unavailable"},
        {hresultFromHttpStatus(599), "599 Unknown Response: 599"},
        // Below 100 the code carries no status.
        {hresultFromHttpStatus(99),  "Ошибка: -2145845149 "},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ResultCodeToText(c.code).toStdString(), c.text);
    }
}

// The limit applies to the message as it arrives, not to what is left after trimming. 255
// characters pass and 256 give an empty text; 254 letters followed by a full stop and a line end
// make 257, so they are dropped too, although only 254 would remain. Trimming takes stops, blanks
// and control characters from the end but leaves the stop inside "1.2".
TEST(CleanSystemMessage, TrimsTheEndOnlyAndDropsOverlongMessages)
{
    // clang-format off
    const struct {
        // These are QString rather than literals because the length cases are built by repeating a
        // character.
        QString message;
        QString cleaned;
    } cases[] = {
        {"Access is denied.\r\n",                 "Access is denied"},
        {"Ends in dots and blanks. . .\t \x01",   "Ends in dots and blanks"},
        {"Version 1.2 inside stays.",             "Version 1.2 inside stays"},
        {"...",                                   ""},
        {"",                                      ""},
        {QString(255, 'x'),                       QString(255, 'x')},
        {QString(256, 'x'),                       ""},
        {QString(254, 'x') + ".\r\n",             ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Only the first 40 characters go into the trace, so the long cases don't flood a failure
        // report.
        SCOPED_TRACE(c.message.left(40).toStdString());
        // QString treats null and empty as equal, so either one satisfies the rows that expect an
        // empty text.
        EXPECT_EQ(cleanSystemMessage(c.message), c.cleaned);
    }
}

} // namespace
