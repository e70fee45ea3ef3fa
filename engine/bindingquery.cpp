#include "bindingquery.h"

#include "comptr.h"

#include <QByteArray>
#include <algorithm>

namespace korva
{

namespace
{

// The longest header text a query answers, plus its terminating zero.
constexpr DWORD textQueryBufferSize = 2049;

ComPtr<IWinInetHttpInfo> httpInfoOf(IBinding* binding)
{
    ComPtr<IWinInetHttpInfo> httpInfo;
    if (binding && binding->QueryInterface(IID_IWinInetHttpInfo, httpInfo.putVoid()) != S_OK)
        httpInfo.reset();
    return httpInfo;
}

} // namespace

bool queryInfoNumber(IBinding* binding, DWORD option, quint64& value)
{
    const ComPtr<IWinInetHttpInfo> httpInfo = httpInfoOf(binding);
    if (!httpInfo)
        return false;
    value = 0;
    ULONGLONG number = 0;
    DWORD size = sizeof number;
    DWORD flags = 0;
    DWORD reserved = 0;
    if (httpInfo->QueryInfo(option | HTTP_QUERY_FLAG_NUMBER64, &number, &size, &flags, &reserved) !=
        S_OK)
        return false;
    value = number;
    return true;
}

bool queryInfoText(IBinding* binding, DWORD option, QString& text)
{
    const ComPtr<IWinInetHttpInfo> httpInfo = httpInfoOf(binding);
    if (!httpInfo)
        return false;
    text.clear();
    // Left uninitialised past its first byte: the answer ends at its zero,
    // and the size it reports bounds the read as well.
    char buffer[textQueryBufferSize];
    buffer[0] = '\0';
    DWORD size = textQueryBufferSize;
    DWORD flags = 0;
    DWORD reserved = 0;
    if (httpInfo->QueryInfo(option, buffer, &size, &flags, &reserved) != S_OK)
        return false;
    const auto length =
        static_cast<qsizetype>(qstrnlen(buffer, std::min(size, textQueryBufferSize)));
    text = QString::fromUtf8(buffer, length);
    return true;
}

} // namespace korva
