// Addresses and file names in other encodings, as wget treats them: an
// address given in the local encoding goes out as percent-encoded UTF-8 with
// its host in ACE form ("xn--..."), and a file name made from an address is
// turned from the server's encoding into the local one. Conversions go
// through the C library's iconv, which knows every encoding the system has.
#pragma once

#include "getoptions.h"
#include "wgetnames.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace korva::cli
{

struct IriSettings {
    bool enabled = true;                      // --iri; off: the address's bytes go out as given
    std::optional<QByteArray> localEncoding;  // --local-encoding; none: the locale's codeset
    std::optional<QByteArray> remoteEncoding; // --remote-encoding; none: UTF-8
};

// A conversion's result with the lines wget prints about it (verbose only).
struct IriResult {
    QByteArray bytes;
    QStringList messages;
    // For an address: the one to ask for when bytes fails, with the path,
    // query and fragment in the bytes given (the host as in bytes); empty
    // when they are the same, as when nothing was converted.
    QByteArray original;
};

class IriConverter
{
public:
    // localeCodeset stands for the local encoding when none is given.
    IriConverter(const IriSettings& settings, const QByteArray& localeCodeset);

    // What wget says about the settings before the first address: an
    // encoding name it refuses (and takes the default for).
    QStringList settingMessages() const
    {
        return settingMessages_;
    }

    // The address to request for the bytes given on the command line or in
    // an -i list. With IRI on, an address in the local encoding (escapes
    // other than those of reserved characters decoded first) becomes UTF-8,
    // bytes that do not convert passing as they are (and as they are whole
    // when iconv does not know the encoding); the host of a converted
    // address goes to ACE form. Then bytes that need it are escaped and a
    // '%' that starts no escape becomes "%25". Off, only that last step.
    IriResult requestAddress(const QByteArray& given) const;
    // As requestAddress, for an address of a list that says its encoding
    // (the charset of a list fetched from a server): that one stands for the
    // local encoding.
    IriResult requestAddressIn(const QByteArray& given, const QByteArray& encoding) const;

    // A redirect's Location as it is followed: as requestAddress, in the
    // remote encoding when one is given (the local one otherwise).
    IriResult redirectAddress(const QByteArray& location) const;

    // The bytes of a file name made from an address, turned from the remote
    // encoding into the local one; unchanged when they do not convert whole
    // or iconv does not know the encodings.
    IriResult fileName(const QByteArray& name) const;

private:
    IriResult inRequestForm(const QByteArray& given, const QByteArray& encoding) const;

    bool enabled_;
    QByteArray local_;
    QByteArray remote_;
    bool remoteGiven_ = false;     // remote_ is the one the settings name
    bool nameConvertible_ = false; // iconv goes from remote_ to local_
    QStringList settingMessages_;
};

// The charset a Content-Type names ("text/plain; charset=KOI8-R" gives
// "KOI8-R"), quotes taken off; nothing when it names none or one wget
// refuses as a name.
std::optional<QByteArray> charsetOfContentType(const QString& contentType);

// The codeset of the program's locale (LC_CTYPE), as nl_langinfo gives it.
QByteArray localeCodeset();

// The settings korvalink-get's options give.
IriSettings iriSettings(const GetOptions& options);

// wget's lines about the file name an address to request gives under those
// options (none with -O, which names no file after the address).
QStringList fileNameMessages(const IriConverter& iri, const QString& address,
                             const GetOptions& options);

// What names files from addresses under those options: the name's bytes from
// the remote encoding into the local one (the locale's when none is given).
NameBytesConverter fileNameConverter(const GetOptions& options);

} // namespace korva::cli
