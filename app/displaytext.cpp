/*
 * Filters text by Unicode category and keeps the remaining characters in order.
 */
#include "displaytext.h"

#include <algorithm>

namespace korva
{

namespace
{

// Line feeds and tabs are Other_Control as well, so lines are joined without a blank: "a", line
// feed, "b" becomes "ab".
bool isControl(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString withoutControls(QStringView text)
{
    if (std::none_of(text.begin(), text.end(), isControl))
        return text.toString();
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (!isControl(c))
            kept += c;
    return kept;
}

} // namespace korva
