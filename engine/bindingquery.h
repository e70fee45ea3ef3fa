// Header queries on a binding's response, through its IWinInetHttpInfo.
#pragma once

#include "urlmon.h"

#include <QString>

namespace korva
{

// A header of binding's response as a number; false (value untouched) when
// there is no binding, it is not HTTP or the header is absent.
bool queryInfoNumber(IBinding* binding, DWORD option, quint64& value);
// A header of binding's response as text (at most 2048 bytes); false (text
// untouched) as for queryInfoNumber.
bool queryInfoText(IBinding* binding, DWORD option, QString& text);

} // namespace korva
