// Output file names: the name under which a transfer stores its data, taken
// from the address or from the Content-Disposition header, reduced to one file
// name that stays inside the download folder, and joined to that folder.
//
// Here the name in the address's path, split by the address cracker; the
// others are pure functions, one header each: dispositionname.h (the
// response's name), safenames.h (safe names, the address's name, the path in
// the folder), wgetnames.h (wget's rule) and freenames.h (numbered names).
// They keep no state and never fail. A transfer uses them like this:
//
//   at creation:       name := safeOutputName(NameFromUrlPath(Url), Url)
//   binding start:     d := NameFromDisposition(header or nothing);
//                      if d.name: name := safeOutputName(*d.name, Url)
//   dlFile and dlBoth: if name is empty: name := safeOutputName(NameFromAddress(Url), Url)
//   output path:       joinOutputPath(DownloadDir, name)
//
// With wget's rule (AddressNameRule::Wget) the component names the transfer at
// creation and in place of NameFromAddress by wgetNameFromAddress instead.
#pragma once

#include <QString>

namespace korva
{

// The file name in the path part of address, possibly empty.
//
// The address goes to InternetCrackUrlA as UTF-8 with escape sequences decoded
// (ICU_DECODE | ICU_ESCAPE), into buffers of 32 (scheme), 256 (host), 128 (user
// name), 128 (password), 2048 (path) and 2055 (query and fragment) bytes. An
// empty address gives an empty name. When the split fails (a part longer than
// its buffer, an address that does not parse) the system's message for the
// last error goes to the debug output and the name is empty. A path without
// any '.' (one in a folder segment counts) gives an empty name; otherwise the
// name is the decoded text after the path's last '/', which may be empty (a
// path ending in '/') and may hold anything decoding produced, NUL included.
// Invalid UTF-8 in the decoded path comes back as replacement characters.
QString NameFromUrlPath(const QString& address);

} // namespace korva
