#include "outputnames.h"

#include "debugoutput.h"
#include "internetcrack.h"
#include "lasterror.h"
#include "messagetable.h"

#include <QByteArray>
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

const QLatin1String filenameKey("filename=");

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

// value cut as the Content-Disposition rules say: a quoted value just after
// the first closing quote that a ';' follows, any other before its first ';'.
QString cutDispositionValue(const QString& value)
{
    if (value.startsWith(QLatin1Char('"'))) {
        const qsizetype pair = value.indexOf(QLatin1String("\";"));
        return pair < 0 ? value : value.left(pair + 1);
    }
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? value : value.left(semicolon);
}

// The name in a cut value: a quoted value without its first and last character.
QString unquotedName(const QString& value)
{
    if (!value.startsWith(QLatin1Char('"')))
        return value;
    return value.size() < 2 ? QString() : value.mid(1, value.size() - 2);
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
    qsizetype end = limit;
    // Continuation bytes (10xxxxxx) belong to the character that began before.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end);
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

DispositionName NameFromDisposition(const std::optional<QString>& headerText)
{
    if (!headerText)
        return {};
    const qsizetype key = headerText->indexOf(filenameKey, 0, Qt::CaseSensitive);
    if (key < 0)
        return {};
    const QString value = headerText->mid(key + filenameKey.size());
    if (value.isEmpty())
        return {};
    const QString cut = cutDispositionValue(value);
    return {unquotedName(cut), cut.isEmpty() ? E_FAIL : S_OK};
}

QString safeFileName(const QString& name)
{
    const QString single = withoutControlCharacters(afterLastSeparator(name));
    return cutToUtf8Bytes(withoutLeadingDots(single), maxFileNameBytes);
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

QString joinOutputPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace korva
