// Byte counts as the size texts shown to the user.
#pragma once

#include "localeformats.h"

#include <QString>

namespace korva
{

// The size text of a byte count: below 1024 the count in bytes ("б"), else
// below 1024 × 1024 in kilobytes ("Кб"), else in megabytes ("Мб"), with no
// larger unit. The figure has two decimal places and thousands separators of
// `settings`, and one blank separates it from the unit. The unit is chosen
// from the exact value, before the figure is rounded: 1048575 bytes give
// 1,024.00 Кб.
QString SizeToText(double value, const platform::FormatSettings& settings);

// The same with the number formats of the user's locale as the process found
// them at start (FormatSettings::userDefault()).
QString SizeToText(double value);

} // namespace korva
