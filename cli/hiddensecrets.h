// What korvalink-get's messages show of a secret: an address's password as
// "*password*" (wget's form), and the credentials of an Authorization or
// Proxy-Authorization line as "*hidden*" after their scheme. Every address
// and header block the messages show passes through here, so that no password
// reaches the terminal or a log. Pure functions.
#pragma once

#include <QString>

namespace korva::cli
{

// url with the password of its user information replaced:
// "http://u:secret@h/f" gives "http://u:*password*@h/f". An address without
// a password ("http://u@h/", "http://h/") comes back as it is.
QString maskedAddress(const QString& url);

// An address as every message line shows it: its password masked, then
// escaped for the terminal (escapedAddress).
QString shownAddress(const QString& url);

// A header block (CR LF or LF line ends) with the value of each
// Authorization and Proxy-Authorization line reduced to its scheme and
// "*hidden*" ("Authorization: Basic *hidden*"), and the password of the
// address in each Location and Content-Location line masked.
QString maskedHead(const QString& block);

} // namespace korva::cli
