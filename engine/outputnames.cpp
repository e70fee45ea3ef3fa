#include "outputnames.h"

#include "debugoutput.h"
#include "internetcrack.h"
#include "lasterror.h"
#include "messagetable.h"

#include <QByteArray>
#include <optional>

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

} // namespace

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

} // namespace korva
