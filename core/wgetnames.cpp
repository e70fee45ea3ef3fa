/*
 * Turns a web address into a local file name, working on UTF-8 bytes and making text again at the
 * end. parseRestrictFileNames reads a comma-separated list into the modes that wgetNameFromAddress
 * applies. That function cuts out the last path segment and the query, decodes their escapes,
 * writes restricted bytes back as escapes, then changes letter case and converts, in that order.
 * withTypeExtension works separately, on a name and a content type. No state is kept between
 * calls.
 */
#include "wgetnames.h"

#include "bytestext.h"
#include "hexdigit.h"

#include <QByteArrayView>

namespace korva
{

namespace
{

// The bytes of text with its valid %XX escapes decoded; a '%' without two
// hexadecimal digits after it stays as it is.
QByteArray decodedEscapes(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at its end is copied as it stands.
        const int high = text[i] == '%' && i + 2 < text.size()
                             ? platform::hexDigitValue(static_cast<unsigned char>(text[i + 1]))
                             : -1;
        const int low =
            high < 0 ? -1 : platform::hexDigitValue(static_cast<unsigned char>(text[i + 2]));
        if (low < 0) {
            bytes.append(text[i]);
            continue;
        }
        // "%2F" gives 2 * 16 + 15 = 47, a slash. The result is not decoded again: "%2541" becomes
        // "%41".
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// Whether modes has byte written as an escape in a file name.
bool restricted(unsigned char byte, const RestrictFileNames& modes)
{
    using System = RestrictFileNames::System;
    if (byte < 0x20 || byte == 0x7F)
        return !modes.keepControls;
    if (byte >= 0x80)
        return modes.asciiOnly;
    switch (modes.system) {
    case System::Unix:
        return byte == '/';
    case System::Windows:
        return QByteArrayView("/\\|:?\"*<>").contains(static_cast<char>(byte));
    case System::Vms:
        return byte == '*';
    }
    return false;
}

// bytes with those that modes restricts written as escapes.
QByteArray restrictedName(QByteArrayView bytes, const RestrictFileNames& modes)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    QByteArray name;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative: it would pass for a control
        // and index before hexDigits.
        const auto byte = static_cast<unsigned char>(c);
        if (restricted(byte, modes))
            name.append('%').append(hexDigits[byte >> 4]).append(hexDigits[byte & 0xF]);
        else
            name.append(c);
    }
    return name;
}

} // namespace

// Words add up, and of two that set the same mode the later wins: "unix,windows" leaves Windows.
std::optional<RestrictFileNames> parseRestrictFileNames(QStringView text, QString* refused)
{
    using System = RestrictFileNames::System;
    using LetterCase = RestrictFileNames::LetterCase;
    RestrictFileNames modes;
    qsizetype pos = 0;
    // The empty text is refused; after a word, a comma may end the text.
    do {
        const qsizetype comma = text.indexOf(QLatin1Char(','), pos);
        const QStringView word = text.mid(pos, comma < 0 ? -1 : comma - pos);
        if (word == QLatin1String("unix"))
            modes.system = System::Unix;
        else if (word == QLatin1String("windows"))
            modes.system = System::Windows;
        else if (word == QLatin1String("vms"))
            modes.system = System::Vms;
        else if (word == QLatin1String("lowercase"))
            modes.letterCase = LetterCase::Lower;
        else if (word == QLatin1String("uppercase"))
            modes.letterCase = LetterCase::Upper;
        else if (word == QLatin1String("nocontrol"))
            modes.keepControls = true;
        else if (word == QLatin1String("ascii"))
            modes.asciiOnly = true;
        else {
            // The rest of the text is handed back, not just the bad word: "unix,foo,ascii" gives
            // "foo,ascii". An empty word between two commas ends here too.
            if (refused)
                *refused = text.mid(pos).toString();
            return std::nullopt;
        }
        pos = comma < 0 ? text.size() : comma + 1;
    } while (pos < text.size());
    return modes;
}

QString wgetNameFromAddress(const QString& address, const RestrictFileNames& modes,
                            const QString& defaultPage, const NameBytesConverter& convert)
{
    QByteArray url = address.toUtf8();
    // The fragment goes first, so that a '?' inside it is not taken for the start of a query.
    if (const qsizetype hash = url.indexOf('#'); hash >= 0)
        url.truncate(hash);
    // The path begins after the authority; an address without "//" is all path.
    qsizetype pathStart = 0;
    if (const qsizetype slashes = url.indexOf("://"); slashes >= 0) {
        pathStart = slashes + 3;
        while (pathStart < url.size() && url[pathStart] != '/' && url[pathStart] != '?')
            ++pathStart;
    }
    const qsizetype question = url.indexOf('?', pathStart);
    const QByteArrayView path = QByteArrayView(url).sliced(pathStart).first(
        (question < 0 ? url.size() : question) - pathStart);
    // Without a slash lastIndexOf gives -1, and the whole path is the segment. "/a/" leaves it
    // empty, which selects the default page.
    const QByteArrayView segment = path.sliced(path.lastIndexOf('/') + 1);
    // The default page is a name already: it is not decoded.
    const bool noName = segment.isEmpty() || segment == "." || segment == "..";
    // Decoding waits until the path is split, so "a%2Fb" stays one segment; in Unix mode its slash
    // is then escaped again.
    QByteArray name =
        restrictedName(noName ? defaultPage.toUtf8() : decodedEscapes(segment), modes);
    if (question >= 0) {
        // The separator is added after the escaping, so Unix keeps a bare '?'. "a.php?x=1/2"
        // becomes "a.php?x=1%2F2" there, and "a.php@x=1%2F2" for Windows.
        name.append(modes.system == RestrictFileNames::System::Unix ? '?' : '@');
        name.append(
            restrictedName(decodedEscapes(QByteArrayView(url).sliced(question + 1)), modes));
    }
    // The digits of escapes change case too: "%2F" becomes "%2f" in lower case.
    if (modes.letterCase == RestrictFileNames::LetterCase::Lower)
        name = name.toLower();
    else if (modes.letterCase == RestrictFileNames::LetterCase::Upper)
        name = name.toUpper();
    return platform::textFromBytes(convert ? convert(name) : name);
}

QString withTypeExtension(const QString& name, const QString& contentType)
{
    // Parameters and case do not count: "Text/HTML; charset=utf-8" compares as "text/html".
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const bool html =
        type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
    const bool css = type == QLatin1String("text/css");
    const auto endsWith = [&name](const char* suffix) {
        return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
    };
    // "page.php" becomes "page.php.html", while "INDEX.HTM" stays as it is.
    if (html && !endsWith(".html") && !endsWith(".htm"))
        return name + QStringLiteral(".html");
    if (css && !endsWith(".css"))
        return name + QStringLiteral(".css");
    return name;
}

} // namespace korva
