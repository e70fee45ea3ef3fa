/*
 * Decides whether an address shares the origin a download was started with, and assembles the
 * header text of a request, filtering the caller's lines by that answer and by whether a part is
 * asked for.
 */
#include "requestlines.h"

#include "originscope.h"

namespace korva::core
{

namespace
{

const QString lineEnd = QStringLiteral("\r\n");

} // namespace

bool isGivenOrigin(const QString& address, const QString& given)
{
    return address == given || platform::sameOrigin(address.toUtf8(), given.toUtf8());
}

QString requestHeaderBlock(const QString& agent, const QString& rangeLines, bool ranged,
                           const QStringList& lines, bool givenOrigin)
{
    QString block = agent + lineEnd + rangeLines;
    // The two filters are independent: a ranged request to another origin loses both kinds of
    // line. Trimming keeps leading blanks from hiding an Accept-Encoding line.
    for (const QString& line : lines)
        if ((!ranged ||
             !line.trimmed().startsWith(QLatin1String("Accept-Encoding:"), Qt::CaseInsensitive)) &&
            (givenOrigin || !platform::isOriginBoundHeader(line)))
            block += line + lineEnd;
    return block;
}

} // namespace korva::core
