// ~/.netrc as wget reads it for HTTP: machine entries with login and
// password; "default" entries, "account" and "macdef" bodies read past.
#pragma once

#include <QByteArray>
#include <QList>

namespace korva::cli
{

struct NetrcEntry {
    QByteArray machine; // empty for a "default" entry
    QByteArray login;
    QByteArray password;
};

// The entries of a .netrc text, in file order. Tokens are separated by
// blanks; a token may be quoted with '"' and a backslash takes the next
// character as it is; '#' at a token's start comments out the rest of the line.
QList<NetrcEntry> parseNetrc(const QByteArray& text);

// Completes HTTP credentials for host as wget does: given both, they stay;
// with neither, the first entry for the host gives both; with a user name
// alone, the entry's password if its login is that user, else none. A
// "default" entry is never used for HTTP.
void completeFromNetrc(const QList<NetrcEntry>& entries, const QByteArray& host, QByteArray& user,
                       QByteArray& password);

} // namespace korva::cli
