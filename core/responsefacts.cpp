/*
 * Condenses a response head into the few values a download is judged by. The reading itself goes
 * through a lookup function, so it does not depend on where headers come from; the second overload
 * supplies a lookup over a parsed head, which fetches each header as bounded text.
 */
#include "responsefacts.h"

#include "outputdecision.h"
#include "responseheaders.h"

namespace korva
{

ResponseFacts readResponseFacts(quint32 status, bool head, const FactLookup& header)
{
    ResponseFacts facts;
    facts.status = status;
    facts.head = head;
    ContentRange range;
    // The three range facts are set together or not at all: a Content-Range that does not parse
    // leaves them empty, just like an absent one.
    if (const std::optional<QString> text = header(FactHeader::ContentRange);
        text && parseContentRange(*text, range)) {
        facts.rangeFirst = range.first;
        facts.rangeLast = range.last;
        facts.rangeTotal = range.total;
    }
    if (const std::optional<QString> length = header(FactHeader::ContentLength))
        facts.contentLength = platform::parseHeaderNumber(length->toLatin1());
    // An absent or blank encoding ends up as an empty string and counts as not encoded.
    const QString encoding = header(FactHeader::ContentEncoding).value_or(QString()).trimmed();
    facts.encoded = !encoding.isEmpty() &&
                    encoding.compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0;
    facts.validator = strongValidator(header(FactHeader::ETag).value_or(QString()),
                                      header(FactHeader::LastModified).value_or(QString()));
    return facts;
}

namespace
{

// The longest header text a response is asked for.
constexpr qsizetype longestHeaderText = 2048;

} // namespace

std::optional<QString> headerText(const platform::ResponseHeaders& headers, const char* name)
{
    const std::optional<QByteArray> value = headers.value(name);
    // An overlong value is reported as absent rather than cut, so no fact is read from part of a
    // header.
    if (!value || value->size() > longestHeaderText)
        return std::nullopt;
    return QString::fromUtf8(value->constData(),
                             static_cast<qsizetype>(qstrnlen(value->constData(), value->size())));
}

ResponseFacts readResponseFacts(quint32 status, bool head, const platform::ResponseHeaders& headers)
{
    return readResponseFacts(status, head, [&headers](FactHeader header) {
        // Indexed by the enumerator's value, so the names must stay in the order of FactHeader; a
        // new enumerator needs its name at the same position.
        static constexpr const char* names[] = {"Content-Range", "Content-Length",
                                                "Content-Encoding", "ETag", "Last-Modified"};
        return headerText(headers, names[static_cast<int>(header)]);
    });
}

} // namespace korva
