/*
 * Splits a request target into path and query and finds headers by name without regard to case.
 */
#include "httprequest.h"

namespace korva::test
{

QByteArray Request::path() const
{
    const qsizetype mark = target.indexOf('?');
    QByteArray result = mark < 0 ? target : target.left(mark);
    // Absolute form ("http://host:port/path"), as sent to a proxy.
    if (const qsizetype scheme = result.indexOf("://"); scheme > 0 && !result.startsWith('/')) {
        const qsizetype slash = result.indexOf('/', scheme + 3);
        result = slash < 0 ? QByteArray("/") : result.mid(slash);
    }
    return result;
}

QByteArray Request::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool Request::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace korva::test
