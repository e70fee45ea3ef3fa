#include "freenames.h"

#include "safenames.h"

namespace korva
{

namespace
{

// A host and port ("127.0.0.1:18081", "example.com:8080"): the name ends in
// ':' and digits.
bool endsInPort(const QString& name)
{
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || colon + 1 == name.size())
        return false;
    for (qsizetype i = colon + 1; i < name.size(); ++i) {
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Where a free name's number goes: before the last extension of the last
// path segment; at the end of a name whose last segment has none or is a
// host and port, whose dots begin no extension.
qsizetype numberPlace(const QString& name)
{
    const qsizetype segment = name.lastIndexOf(QLatin1Char('/')) + 1;
    const QString last = name.mid(segment);
    const qsizetype dot = endsInPort(last) ? -1 : extensionDot(last);
    return dot < 0 ? name.size() : segment + dot;
}

} // namespace

QString numberedName(const QString& name, int n, FreeNameStyle style)
{
    const QString number = style == FreeNameStyle::Parenthesized ? QStringLiteral(" (%1)").arg(n)
                                                                 : QStringLiteral(".%1").arg(n);
    const qsizetype limit = maxFileNameBytes - number.toUtf8().size();
    if (style == FreeNameStyle::NumberSuffix)
        return cutKeepingExtension(name, limit, extensionDot(name)) + number;
    const QString fitted = cutKeepingExtension(name, limit, numberPlace(name));
    const qsizetype place = numberPlace(fitted);
    return fitted.left(place) + number + fitted.mid(place);
}

} // namespace korva
