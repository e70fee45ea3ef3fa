#include "iri.h"

#include "bytestext.h"
#include "hexdigit.h"

#include <QUrl>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace korva::cli
{

namespace
{

const QString invalidSequence =
    QStringLiteral("Incomplete or invalid multibyte sequence encountered");

QString quoted(const QByteArray& name)
{
    return QStringLiteral("\u2018%1\u2019").arg(platform::textFromBytes(name));
}

QString unsupported(const QByteArray& from, const QByteArray& to)
{
    return QStringLiteral("Conversion from %1 to %2 isn't supported").arg(quoted(from), quoted(to));
}

// wget takes an encoding name of printable ASCII without blanks.
bool isValidEncodingName(const QByteArray& name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == ' ' || (byte >= '\t' && byte <= '\r'))
            return false;
    }
    return true;
}

bool isUtf8Name(const QByteArray& name)
{
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0;
}

bool hasHighByte(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Whether iconv converts from the encoding from to the encoding to.
bool iconvKnows(const QByteArray& to, const QByteArray& from)
{
    const iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// in converted by iconv from the encoding from to the encoding to (which it
// knows); no value when a byte starts no convertible sequence, unless
// lenient, which copies such a byte as it is and counts it in invalid.
// irreversible, when given, learns whether iconv had to approximate.
std::optional<QByteArray> iconvConverted(const QByteArray& to, const QByteArray& from,
                                         const QByteArray& in, bool lenient, int& invalid,
                                         bool* irreversible = nullptr)
{
    const iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::optional<QByteArray> out = QByteArray();
    QByteArray buffer(qMax<qsizetype>(16, in.size() * 4), Qt::Uninitialized);
    char* input = const_cast<char*>(in.constData());
    size_t inputLeft = size_t(in.size());
    // After the input, a last call with none writes what ends a shift state.
    bool flushed = false;
    while (!flushed) {
        char* output = buffer.data();
        size_t outputLeft = size_t(buffer.size());
        errno = 0;
        const bool flushing = inputLeft == 0;
        const size_t done = flushing ? iconv(cd, nullptr, nullptr, &output, &outputLeft)
                                     : iconv(cd, &input, &inputLeft, &output, &outputLeft);
        out->append(buffer.constData(), buffer.size() - qsizetype(outputLeft));
        if (done != size_t(-1)) {
            if (done > 0 && irreversible)
                *irreversible = true;
            flushed = flushing;
        } else if (errno == E2BIG) {
            continue;
        } else if ((errno == EILSEQ || errno == EINVAL) && lenient && !flushing) {
            ++invalid;
            out->append(*input);
            ++input;
            --inputLeft;
        } else {
            out.reset();
            break;
        }
    }
    iconv_close(cd);
    return out;
}

// The characters wget's address tables call reserved: their escapes stay.
bool isReserved(unsigned char c)
{
    return QByteArrayView("#$&+,/:;=?@[]").contains(char(c));
}

// The characters an address may not hold as they are (the reserved ones
// among them excepted).
bool needsEscape(unsigned char c)
{
    if (c < 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

int escapeValue(const QByteArray& bytes, qsizetype at)
{
    if (at + 2 >= bytes.size())
        return -1;
    const int high = platform::hexDigitValue(static_cast<unsigned char>(bytes[at + 1]));
    const int low = platform::hexDigitValue(static_cast<unsigned char>(bytes[at + 2]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Escapes decoded, except those of reserved characters and of NUL.
QByteArray unescapedExceptReserved(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int value = bytes[i] == '%' ? escapeValue(bytes, i) : -1;
        if (value <= 0 || isReserved(static_cast<unsigned char>(value))) {
            out.append(bytes[i]);
            continue;
        }
        out.append(char(value));
        i += 2;
    }
    return out;
}

// Bytes that need it written as %XX; a '%' that starts no escape is "%25".
QByteArray reencodedEscapes(const QByteArray& bytes)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto escaped = [&bytes](qsizetype i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        return c == '%' ? escapeValue(bytes, i) < 0 : needsEscape(c);
    };
    // Most addresses need nothing escaped: they are kept as they are.
    qsizetype first = 0;
    while (first < bytes.size() && !escaped(first))
        ++first;
    if (first == bytes.size())
        return bytes;
    QByteArray out = bytes.left(first);
    for (qsizetype i = first; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (escaped(i))
            out.append('%').append(hexDigits[c >> 4]).append(hexDigits[c & 0xF]);
        else
            out.append(char(c));
    }
    return out;
}

// Where the authority of address ends (its path, query or fragment begins);
// -1 when it has no "scheme://".
qsizetype authorityEnd(const QByteArray& address)
{
    const qsizetype scheme = address.indexOf("://");
    if (scheme < 0)
        return -1;
    qsizetype end = scheme + 3;
    while (end < address.size() && !QByteArrayView("/?#").contains(address[end]))
        ++end;
    return end;
}

// address with a host that is not ASCII in ACE form ("xn--..."); a host IDNA
// refuses stays as it is.
QByteArray withAceHost(const QByteArray& address)
{
    const qsizetype end = authorityEnd(address);
    if (end < 0)
        return address;
    const qsizetype start = address.indexOf("://") + 3;
    const QByteArray authority = address.mid(start, end - start);
    const qsizetype hostStart = authority.lastIndexOf('@') + 1;
    qsizetype hostEnd = authority.size();
    if (const qsizetype colon = authority.lastIndexOf(':');
        colon >= hostStart && !authority.mid(colon).contains(']'))
        hostEnd = colon;
    const QByteArray host =
        QByteArray::fromPercentEncoding(authority.mid(hostStart, hostEnd - hostStart));
    if (!hasHighByte(host))
        return address;
    const QByteArray ace = QUrl::toAce(QString::fromUtf8(host));
    if (ace.isEmpty())
        return address;
    return address.left(start + hostStart) + ace + address.mid(start + hostEnd);
}

// The address requested with its path as given: the authority (host in ACE
// form) of requested, the rest of given escaped where it must be.
QByteArray withOriginalPath(const QByteArray& requested, const QByteArray& given)
{
    const QByteArray escaped = reencodedEscapes(given);
    const qsizetype from = authorityEnd(requested);
    const qsizetype to = authorityEnd(escaped);
    if (from < 0 || to < 0)
        return escaped;
    return requested.left(from) + escaped.mid(to);
}

} // namespace

IriConverter::IriConverter(const IriSettings& settings, const QByteArray& localeCodeset)
    : enabled_(settings.enabled)
{
    local_ = settings.localEncoding.value_or(localeCodeset);
    remote_ = settings.remoteEncoding.value_or("UTF-8");
    // With IRI on, wget checks the names and falls back to the defaults.
    if (enabled_ && !isValidEncodingName(local_)) {
        settingMessages_ << QStringLiteral("Encoding %1 isn't valid").arg(quoted(local_));
        local_ = localeCodeset;
    }
    if (enabled_ && !isValidEncodingName(remote_)) {
        settingMessages_ << QStringLiteral("Encoding %1 isn't valid").arg(quoted(remote_));
        remote_ = "UTF-8";
    }
    remoteGiven_ = settings.remoteEncoding && remote_ == *settings.remoteEncoding;
    nameConvertible_ = iconvKnows(local_, remote_);
}

IriResult IriConverter::requestAddress(const QByteArray& given) const
{
    return inRequestForm(given, local_);
}

IriResult IriConverter::requestAddressIn(const QByteArray& given, const QByteArray& encoding) const
{
    return inRequestForm(given, encoding);
}

IriResult IriConverter::redirectAddress(const QByteArray& location) const
{
    return inRequestForm(location, remoteGiven_ ? remote_ : local_);
}

IriResult IriConverter::inRequestForm(const QByteArray& given, const QByteArray& encoding) const
{
    IriResult result;
    std::optional<QByteArray> utf8;
    if (enabled_ && isUtf8Name(encoding) && hasHighByte(given)) {
        utf8 = given;
    } else if (enabled_ && !isUtf8Name(encoding) && !iconvKnows("UTF-8", encoding)) {
        result.messages << unsupported(encoding, "UTF-8");
    } else if (enabled_ && !isUtf8Name(encoding)) {
        int invalid = 0;
        const std::optional<QByteArray> converted =
            iconvConverted("UTF-8", encoding, unescapedExceptReserved(given), true, invalid);
        if (invalid > 0)
            result.messages << invalidSequence;
        // An address that conversion leaves as it was is taken as given.
        if (converted && *converted != given)
            utf8 = *converted;
    }
    result.bytes = utf8 ? reencodedEscapes(withAceHost(*utf8)) : reencodedEscapes(given);
    if (utf8) {
        result.original = withOriginalPath(result.bytes, given);
        if (result.original == result.bytes)
            result.original.clear();
    }
    return result;
}

IriResult IriConverter::fileName(const QByteArray& name) const
{
    IriResult result{name, {}, {}};
    if (!nameConvertible_) {
        result.messages << unsupported(remote_, local_);
        return result;
    }
    int invalid = 0;
    bool irreversible = false;
    const std::optional<QByteArray> converted =
        iconvConverted(local_, remote_, name, false, invalid, &irreversible);
    if (!converted)
        result.messages << invalidSequence;
    else if (irreversible)
        result.messages << QStringLiteral("Unconvertable multibyte sequence encountered");
    else
        result.bytes = *converted;
    return result;
}

std::optional<QByteArray> charsetOfContentType(const QString& contentType)
{
    const QStringList parameters = contentType.split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QString parameter = parameters[i].trimmed();
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals < 0 || parameter.left(equals).trimmed().compare(QLatin1String("charset"),
                                                                   Qt::CaseInsensitive) != 0)
            continue;
        QString value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        const QByteArray name = value.toLatin1();
        if (name.isEmpty() || !isValidEncodingName(name))
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

QByteArray localeCodeset()
{
    return QByteArray(nl_langinfo(CODESET));
}

IriSettings iriSettings(const GetOptions& options)
{
    IriSettings settings;
    settings.enabled = options.iri;
    if (options.localEncoding)
        settings.localEncoding = platform::bytesFromText(*options.localEncoding);
    if (options.remoteEncoding)
        settings.remoteEncoding = platform::bytesFromText(*options.remoteEncoding);
    return settings;
}

QStringList fileNameMessages(const IriConverter& iri, const QString& address,
                             const GetOptions& options)
{
    QStringList messages;
    if (!options.outputDocument.isEmpty())
        return messages;
    const RestrictFileNames modes =
        parseRestrictFileNames(options.restrictFileNames).value_or(RestrictFileNames{});
    wgetNameFromAddress(address, modes, options.defaultPage, [&](const QByteArray& name) {
        IriResult file = iri.fileName(name);
        messages += file.messages;
        return file.bytes;
    });
    return messages;
}

NameBytesConverter fileNameConverter(const GetOptions& options)
{
    const IriSettings settings = iriSettings(options);
    const QByteArray codeset = localeCodeset();
    // From an encoding into itself a name keeps its bytes: no conversion (and
    // no iconv_open) for every file.
    const auto canonical = [](QByteArray name) {
        return name.toUpper().replace("-", "").replace("_", "");
    };
    if (canonical(settings.localEncoding.value_or(codeset)) ==
        canonical(settings.remoteEncoding.value_or("UTF-8")))
        return {};
    return [iri = IriConverter(settings, codeset)](const QByteArray& name) {
        return iri.fileName(name).bytes;
    };
}

} // namespace korva::cli
