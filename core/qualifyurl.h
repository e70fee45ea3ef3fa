// Completing an address that names no known protocol.
#pragma once

#include <QString>

namespace korva
{

// The address unchanged when it begins with a known protocol name followed by
// ':' (case ignored); otherwise defaultProtocol followed by the address. An
// empty address gives defaultProtocol alone.
QString QualifyUrl(const QString& address, const QString& defaultProtocol);

} // namespace korva
