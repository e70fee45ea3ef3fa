// Content-Range and validators: the input, read as UTF-8, is a Content-Range
// header; split at its first line break it is also an ETag and a
// Last-Modified header for the strong validator.
#include "fuzzsupport.h"
#include "outputdecision.h"

using korva::fuzz::bytesOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(data, size));

    korva::ContentRange range;
    if (korva::parseContentRange(text, range)) {
        // Either "first-last" with first <= last, or "*" with a total.
        FUZZ_CHECK(range.first.has_value() == range.last.has_value());
        FUZZ_CHECK(range.first || range.total);
        FUZZ_CHECK(!range.first || *range.first <= *range.last);
        FUZZ_CHECK(!range.last || !range.total || *range.last < *range.total);
    }

    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    const QString etag = cut < 0 ? text : text.left(cut);
    const QString lastModified = cut < 0 ? QString() : text.mid(cut + 1);
    const QString validator = korva::strongValidator(etag, lastModified);
    FUZZ_CHECK(validator == etag.trimmed() || validator == lastModified.trimmed());
    // A weak ETag never serves.
    if (etag.trimmed().startsWith(QLatin1String("W/")))
        FUZZ_CHECK(validator == lastModified.trimmed());
    return 0;
}
