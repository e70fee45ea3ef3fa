// An address as libcurl reads it: the one parse of an address below the
// component, with the parts the checks of a request ask for (the scheme, the
// host it connects to, the port, the user information), so that what is
// checked is what libcurl will send.
#pragma once

#include <QByteArray>
#include <QString>

namespace korva::net
{

struct ParsedUrl {
    // url read as a request reads it: a missing scheme is guessed as libcurl
    // guesses it and schemes it has no protocol for are read too. An address
    // libcurl refuses gives an invalid ParsedUrl, all parts empty.
    static ParsedUrl of(const QByteArray& url);
    // libcurl's verdict on url read with no leniency (a scheme it knows,
    // written out), as a code of libcurl's, 0 when it takes it. An address
    // it takes reads the same either way: its parts are kept for the next
    // of() of it on this thread.
    static int check(const QByteArray& url);
    // url as libcurl writes it, without user and password: for traces. Empty
    // when libcurl refuses it.
    static QByteArray withoutCredentials(const QByteArray& url);

    bool valid = false;
    QByteArray scheme; // lower case: "https"
    // The host libcurl connects to, in lower case: an international name in
    // its ACE form ("xn--bcher-kva.example"), an IPv6 literal in brackets
    // with its zone ("[fe80::1%25eth0]"); empty when the address names none
    // (file:). A name libcurl cannot turn into ACE (it cannot connect to it
    // either) stays as written.
    QByteArray host;
    // The port given, else the scheme's own; 0 when neither is known.
    int port = 0;
    // "user:password" as written in the address, escapes kept; "user" alone
    // without a password, ":password" without a name; empty for none.
    QByteArray userInfo;

    // The host without the brackets of an IPv6 literal ("::1"), as names and
    // name lists (no_proxy, .netrc, the cookie jar) write hosts.
    QByteArray hostName() const;
    // The host as it is shown: an international name in Unicode where Qt
    // shows it so (QUrl::fromAce), an IPv6 literal without brackets or
    // escapes.
    QString shownHost() const;

private:
    static ParsedUrl parse(const QByteArray& url);
};

} // namespace korva::net
