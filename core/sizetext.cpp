/*
 * Divides a byte count by 1024 at most twice and formats it with the unit reached; the short
 * overload supplies the user's formats.
 */
#include "sizetext.h"

namespace korva
{

QString SizeToText(double value, const platform::FormatSettings& settings)
{
    if (value < 1024)
        return platform::formatNumber(value, 2, settings) + QStringLiteral(" б");
    // 1536 becomes 1.5 here.
    value /= 1024;
    if (value < 1024)
        return platform::formatNumber(value, 2, settings) + QStringLiteral(" Кб");
    value /= 1024;
    return platform::formatNumber(value, 2, settings) + QStringLiteral(" Мб");
}

QString SizeToText(double value)
{
    return SizeToText(value, platform::FormatSettings::userDefault());
}

} // namespace korva
