#include "outputnames.h"

#include "bytestext.h"
#include "debugoutput.h"
#include "hexdigit.h"
#include "internetcrack.h"
#include "lasterror.h"
#include "messagetable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>

namespace korva
{

namespace
{

// Capacities of the parts of an address, in bytes without the terminating zero.
constexpr DWORD schemeCapacity = 32;
constexpr DWORD hostNameCapacity = 256;
constexpr DWORD userNameCapacity = 128;
constexpr DWORD passwordCapacity = 128;
constexpr DWORD urlPathCapacity = 2048;
constexpr DWORD extraInfoCapacity = 2055;

// Longest file name the file systems in use accept, in bytes.
constexpr qsizetype maxFileNameBytes = 255;

// Longest extension, its dot included, that cutting a long name keeps whole.
constexpr qsizetype maxKeptExtensionBytes = 32;

// One buffer per part of an address, each with room for the terminating zero,
// and the structure that points at them.
struct UrlPartBuffers {
    QByteArray scheme{schemeCapacity + 1, '\0'};
    QByteArray hostName{hostNameCapacity + 1, '\0'};
    QByteArray userName{userNameCapacity + 1, '\0'};
    QByteArray password{passwordCapacity + 1, '\0'};
    QByteArray urlPath{urlPathCapacity + 1, '\0'};
    QByteArray extraInfo{extraInfoCapacity + 1, '\0'};

    URL_COMPONENTSA components()
    {
        URL_COMPONENTSA parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszScheme = scheme.data();
        parts.dwSchemeLength = schemeCapacity;
        parts.lpszHostName = hostName.data();
        parts.dwHostNameLength = hostNameCapacity;
        parts.lpszUserName = userName.data();
        parts.dwUserNameLength = userNameCapacity;
        parts.lpszPassword = password.data();
        parts.dwPasswordLength = passwordCapacity;
        parts.lpszUrlPath = urlPath.data();
        parts.dwUrlPathLength = urlPathCapacity;
        parts.lpszExtraInfo = extraInfo.data();
        parts.dwExtraInfoLength = extraInfoCapacity;
        return parts;
    }
};

// The system's message for an error number; the number itself when the system
// has no message for it, so that the debug output still says what happened.
QString errorText(DWORD error)
{
    const QString message = systemMessageText(static_cast<HRESULT>(error));
    return message.isEmpty() ? QStringLiteral("Error %1").arg(error) : message;
}

// The decoded path part of address, by its length field so that a decoded NUL
// stays in it; no value when the address cannot be split, which goes to the
// debug output.
std::optional<QByteArray> decodedUrlPath(const QString& address)
{
    UrlPartBuffers buffers;
    URL_COMPONENTSA parts = buffers.components();
    const QByteArray url = address.toUtf8();
    if (!InternetCrackUrlA(url.constData(), 0, ICU_DECODE | ICU_ESCAPE, &parts)) {
        OutputDebugStringA(errorText(GetLastError()).toUtf8().constData());
        return std::nullopt;
    }
    return QByteArray(parts.lpszUrlPath, parts.dwUrlPathLength);
}

// The last segment of address that is not empty; empty when it has none.
QString lastNonEmptySegment(const QString& address)
{
    qsizetype end = address.size();
    while (end > 0 && address[end - 1] == QLatin1Char('/'))
        --end;
    if (end == 0)
        return {};
    const qsizetype start = address.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return address.mid(start, end - start);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

struct DispositionParameter {
    QStringView name;
    QString value;
};

// Reads the parameters of a Content-Disposition header one by one.
class DispositionReader
{
public:
    explicit DispositionReader(QStringView header) : header_(header) {}

    // The next parameter; no value at the end of the header. Items without
    // '=', the disposition type among them, are skipped.
    std::optional<DispositionParameter> next()
    {
        while (pos_ < header_.size()) {
            const qsizetype start = pos_;
            while (pos_ < header_.size() && header_[pos_] != QLatin1Char('=') &&
                   header_[pos_] != QLatin1Char(';'))
                ++pos_;
            if (pos_ == header_.size() || header_[pos_] == QLatin1Char(';')) {
                ++pos_;
                continue;
            }
            const QStringView name = trimmedBlanks(header_.mid(start, pos_ - start));
            ++pos_; // '='
            while (pos_ < header_.size() && isBlank(header_[pos_]))
                ++pos_;
            const bool quoted = pos_ < header_.size() && header_[pos_] == QLatin1Char('"');
            return DispositionParameter{name, quoted ? quotedValue() : tokenValue()};
        }
        return std::nullopt;
    }

private:
    // A quoted string from the opening quote at pos_, its escapes resolved.
    // Whatever follows the closing quote is skipped up to and including the
    // next ';'. Without a closing quote the value runs to the end.
    QString quotedValue()
    {
        QString value;
        ++pos_; // the opening quote
        while (pos_ < header_.size() && header_[pos_] != QLatin1Char('"')) {
            if (header_[pos_] == QLatin1Char('\\') && pos_ + 1 < header_.size())
                ++pos_;
            value += header_[pos_++];
        }
        const qsizetype semicolon = header_.indexOf(QLatin1Char(';'), pos_);
        pos_ = semicolon < 0 ? header_.size() : semicolon + 1;
        return value;
    }

    // The text from pos_ to the next ';', without blanks around it.
    QString tokenValue()
    {
        const qsizetype semicolon = header_.indexOf(QLatin1Char(';'), pos_);
        const qsizetype end = semicolon < 0 ? header_.size() : semicolon;
        const QStringView value = trimmedBlanks(header_.mid(pos_, end - pos_));
        pos_ = end + 1;
        return value.toString();
    }

    QStringView header_;
    qsizetype pos_ = 0;
};

// The bytes that pct-encoded text stands for: %XX escapes decoded, printable
// ASCII taken as it is. No value for a broken escape or any other character.
std::optional<QByteArray> percentDecoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'%') {
            const int high =
                i + 2 < text.size() ? platform::hexDigitValue(text[i + 1].unicode()) : -1;
            const int low = high < 0 ? -1 : platform::hexDigitValue(text[i + 2].unicode());
            if (low < 0)
                return std::nullopt;
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (u >= 0x20 && u < 0x7F) {
            bytes.append(static_cast<char>(u));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// The text of an extended parameter value, charset'language'pct-encoded, for
// the charsets UTF-8 and ISO-8859-1; no value when it is not well formed.
std::optional<QString> decodedExtendedValue(QStringView value)
{
    const qsizetype charsetEnd = value.indexOf(QLatin1Char('\''));
    const qsizetype languageEnd =
        charsetEnd < 0 ? -1 : value.indexOf(QLatin1Char('\''), charsetEnd + 1);
    if (languageEnd < 0)
        return std::nullopt;
    const QStringView charset = value.left(charsetEnd);
    const bool utf8 = charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    const bool latin1 = charset.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0;
    if (!utf8 && !latin1)
        return std::nullopt;
    const std::optional<QByteArray> bytes = percentDecoded(value.mid(languageEnd + 1));
    if (!bytes)
        return std::nullopt;
    if (latin1)
        return QString::fromLatin1(*bytes);
    // A byte order mark stays: it is part of the name that was sent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The dot that begins the last extension of name: the last '.' when it is not
// the first character; -1 when there is none.
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// A host and port ("127.0.0.1:18081", "example.com:8080"): the name ends in
// ':' and digits.
bool endsInPort(const QString& name)
{
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || colon + 1 == name.size())
        return false;
    for (qsizetype i = colon + 1; i < name.size(); ++i) {
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Where a free name's number goes: before the last extension of the last
// path segment; at the end of a name whose last segment has none or is a
// host and port, whose dots begin no extension.
qsizetype numberPlace(const QString& name)
{
    const qsizetype segment = name.lastIndexOf(QLatin1Char('/')) + 1;
    const QString last = name.mid(segment);
    const qsizetype dot = endsInPort(last) ? -1 : extensionDot(last);
    return dot < 0 ? name.size() : segment + dot;
}

QString afterLastSeparator(const QString& name)
{
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

QString withoutControlCharacters(QString name)
{
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return name;
}

QString withoutLeadingDots(const QString& name)
{
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('.'))
        ++first;
    return name.mid(first);
}

// name cut to at most limit bytes of UTF-8, never inside a character.
QString cutToUtf8Bytes(const QString& name, qsizetype limit)
{
    const QByteArray bytes = name.toUtf8();
    if (bytes.size() <= limit)
        return name;
    qsizetype end = std::max<qsizetype>(limit, 0);
    // Continuation bytes (10xxxxxx) belong to the character that began before.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end);
}

// name cut to at most limit bytes of UTF-8 so that its extension, the text
// from dot on (none when dot is -1), stays whole when it is at most
// maxKeptExtensionBytes long: the bytes come from the end of the stem.
QString cutKeepingExtension(const QString& name, qsizetype limit, qsizetype dot)
{
    if (name.toUtf8().size() <= limit)
        return name;
    if (dot >= 0) {
        const QString extension = name.mid(dot);
        const qsizetype extensionBytes = extension.toUtf8().size();
        if (extensionBytes <= maxKeptExtensionBytes)
            return cutToUtf8Bytes(name.left(dot), limit - extensionBytes) + extension;
    }
    return cutToUtf8Bytes(name, limit);
}

// The bytes of text with its valid %XX escapes decoded; a '%' without two
// hexadecimal digits after it stays as it is.
QByteArray decodedEscapes(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size()
                             ? platform::hexDigitValue(static_cast<unsigned char>(text[i + 1]))
                             : -1;
        const int low =
            high < 0 ? -1 : platform::hexDigitValue(static_cast<unsigned char>(text[i + 2]));
        if (low < 0) {
            bytes.append(text[i]);
            continue;
        }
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
        const auto byte = static_cast<unsigned char>(c);
        if (restricted(byte, modes))
            name.append('%').append(hexDigits[byte >> 4]).append(hexDigits[byte & 0xF]);
        else
            name.append(c);
    }
    return name;
}

} // namespace

QString defaultOutputName()
{
    return QStringLiteral("index.html");
}

QString NameFromUrlPath(const QString& address)
{
    if (address.isEmpty())
        return {};
    const std::optional<QByteArray> path = decodedUrlPath(address);
    // A path without any '.' names no file; a '.' in a folder segment counts.
    if (!path || !path->contains('.'))
        return {};
    return QString::fromUtf8(path->mid(path->lastIndexOf('/') + 1));
}

QString NameFromAddress(const QString& address)
{
    const QString name = lastNonEmptySegment(address);
    return name.contains(QLatin1Char('.')) ? name : defaultOutputName();
}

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
    const QByteArrayView segment = path.sliced(path.lastIndexOf('/') + 1);
    // The default page is a name already: it is not decoded.
    const bool noName = segment.isEmpty() || segment == "." || segment == "..";
    QByteArray name =
        restrictedName(noName ? defaultPage.toUtf8() : decodedEscapes(segment), modes);
    if (question >= 0) {
        name.append(modes.system == RestrictFileNames::System::Unix ? '?' : '@');
        name.append(
            restrictedName(decodedEscapes(QByteArrayView(url).sliced(question + 1)), modes));
    }
    if (modes.letterCase == RestrictFileNames::LetterCase::Lower)
        name = name.toLower();
    else if (modes.letterCase == RestrictFileNames::LetterCase::Upper)
        name = name.toUpper();
    return platform::textFromBytes(convert ? convert(name) : name);
}

DispositionName NameFromDisposition(const std::optional<QString>& headerText)
{
    if (!headerText)
        return {};
    std::optional<QString> plain;
    std::optional<QString> extended;
    bool extendedSeen = false;
    DispositionReader reader(*headerText);
    while (const std::optional<DispositionParameter> parameter = reader.next()) {
        if (parameter->name.compare(QLatin1String("filename"), Qt::CaseInsensitive) == 0) {
            if (!plain)
                plain = parameter->value;
        } else if (parameter->name.compare(QLatin1String("filename*"), Qt::CaseInsensitive) == 0) {
            // Only the first one counts, also when it cannot be decoded.
            if (!extendedSeen)
                extended = decodedExtendedValue(parameter->value);
            extendedSeen = true;
        }
    }
    for (const std::optional<QString>& name : {extended, plain}) {
        if (name && !name->isEmpty())
            return {*name, S_OK};
    }
    if (extended || plain)
        return {QString(), E_FAIL};
    return {};
}

QString safeFileName(const QString& name)
{
    const QString single = withoutControlCharacters(afterLastSeparator(name));
    const QString visible = withoutLeadingDots(single);
    return cutKeepingExtension(visible, maxFileNameBytes, extensionDot(visible));
}

QString safeOutputName(const QString& name, const QString& address)
{
    if (name.isEmpty())
        return {};
    if (QString safe = safeFileName(name); !safe.isEmpty())
        return safe;
    if (QString safe = safeFileName(NameFromAddress(address)); !safe.isEmpty())
        return safe;
    return defaultOutputName();
}

QString withTypeExtension(const QString& name, const QString& contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const bool html =
        type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
    const bool css = type == QLatin1String("text/css");
    const auto endsWith = [&name](const char* suffix) {
        return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
    };
    if (html && !endsWith(".html") && !endsWith(".htm"))
        return name + QStringLiteral(".html");
    if (css && !endsWith(".css"))
        return name + QStringLiteral(".css");
    return name;
}

QString numberedName(const QString& name, int n, FreeNameStyle style)
{
    const QString number = style == FreeNameStyle::Parenthesized ? QStringLiteral(" (%1)").arg(n)
                                                                 : QStringLiteral(".%1").arg(n);
    const qsizetype limit = maxFileNameBytes - number.toUtf8().size();
    if (style == FreeNameStyle::NumberSuffix)
        return cutKeepingExtension(name, limit, extensionDot(name)) + number;
    const QString fitted = cutKeepingExtension(name, limit, numberPlace(name));
    const qsizetype place = numberPlace(fitted);
    return fitted.left(place) + number + fitted.mid(place);
}

QString joinOutputPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace korva
