// The checks wget makes of an address before it starts: an address that fails
// one is not downloaded, and the run ends with status 1.
#pragma once

#include <QString>
#include <optional>

namespace korva::cli
{

// wget's words for what is wrong with address ("Scheme missing.", "Invalid
// host name.", "Bad port number."); nothing when it may be downloaded. An
// address without a scheme is fine unless it starts with "/" or ":" (the
// component completes the others with "http://").
std::optional<QString> addressProblem(const QString& address);

// The host of address, its escapes decoded, when no name can be looked up
// for it: it holds a blank, a control or another character that no host
// name has ("bad host"). Such an address cannot start, but wget asks for
// the name all the same and reports it unresolved. Nothing otherwise.
std::optional<QString> unresolvableHost(const QString& address);

} // namespace korva::cli
