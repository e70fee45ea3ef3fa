// What the transfer library this program runs on can do, asked of it at run
// time: a program's list of features shows what is really there.
#pragma once

#include <QByteArray>

namespace korva::platform
{

struct LibraryFeatures {
    bool asyncResolver = false; // names looked up through c-ares
    bool digest = false;        // Digest authentication
    bool https = false;
    bool ipv6 = false;
    bool largeFiles = false; // offsets and sizes past 2 GiB
    bool ntlm = false;
    bool publicSuffixes = false; // cookie domains checked against the public suffix list
    QByteArray tlsLibrary;       // "openssl", "gnutls", ...; empty without TLS
};

LibraryFeatures libraryFeatures();

} // namespace korva::platform
