// Header queries on a transfer's binding.
#include "bscb.h"

#include "bindingquery.h"

namespace korva
{

bool TBSCB::QueryInfoNumber(DWORD Option, quint64& Value)
{
    return queryInfoNumber(Binding.get(), Option, Value);
}

bool TBSCB::QueryInfoText(DWORD Option, QString& Text)
{
    return queryInfoText(Binding.get(), Option, Text);
}

} // namespace korva
