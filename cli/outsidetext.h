// Text that came from outside (a server's head, an address, a file name) made
// safe to print on a terminal or into a log, escaped as wget escapes each kind
// of line, so that no control character reaches the reader. The texts carry
// bytes that are not UTF-8 as textFromBytes keeps them. Pure functions.
#pragma once

#include <QString>
#include <QStringView>

namespace korva::cli
{

// An address as wget prints it ("--date--  URL", "Location: ... [following]"):
// every byte outside printable ASCII as %XX, a UTF-8 character's bytes too.
QString escapedAddress(QStringView address);

// A header line, a reason phrase or a content type as wget prints them: C
// escapes (\a \b \t \n \v \f \r \\), and octal (\033, \377) for every other
// byte of a character that does not print (C0, DEL, C1, line and paragraph
// separators, unassigned code points) and for each byte that is not valid
// UTF-8. Characters that print stay as they are.
QString escapedText(QStringView text);

// A name between wget's quotes, ‘name’, escaped as escapedText escapes and
// with a backslash before a closing quote inside it.
QString quotedText(QStringView text);

} // namespace korva::cli
