// The facts of a response that its download is judged by: what the window's
// transfer and a command-line try read from a response's head and hand to
// their DownloadJob.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace korva
{

// The facts of a response that decide what happens to the file.
struct ResponseFacts {
    quint32 status = 0;
    bool head = false; // the request was HEAD
    // Content-Range: first byte, last byte, total (no total for "*").
    std::optional<quint64> rangeFirst;
    std::optional<quint64> rangeLast;
    std::optional<quint64> rangeTotal;
    std::optional<quint64> contentLength;
    bool encoded = false; // a Content-Encoding other than identity
    // The response's strong validator (ETag in quotes, or Last-Modified);
    // empty when it has none or only a weak ETag.
    QString validator;
};

// The header lines the facts are read from.
enum class FactHeader : quint8 { ContentRange, ContentLength, ContentEncoding, ETag, LastModified };
// A header's text as the response gives it; none when absent.
using FactLookup = std::function<std::optional<QString>(FactHeader)>;
// The facts of a response with status to a request (head: a HEAD request),
// read from its header lines: a Content-Length that is not a plain number
// counts as none, and an encoding other than identity marks the body encoded.
ResponseFacts readResponseFacts(quint32 status, bool head, const FactLookup& header);

} // namespace korva

namespace korva::platform
{
class ResponseHeaders;
} // namespace korva::platform

namespace korva
{

// A header of a response's head as text, as the window's header queries give
// it: up to its first zero byte; none when absent or longer than 2048 bytes.
std::optional<QString> headerText(const platform::ResponseHeaders& headers, const char* name);
// The facts read from a response's head itself.
ResponseFacts readResponseFacts(quint32 status, bool head,
                                const platform::ResponseHeaders& headers);

} // namespace korva
