// Header queries on a transfer's binding.
#include "bscb.h"

#include <QByteArray>
#include <cstring>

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

bool TBSCB::QueryInfoNumber(DWORD Option, quint64& Value)
{
    const ComPtr<IWinInetHttpInfo> httpInfo = httpInfoOf(Binding.get());
    if (!httpInfo)
        return false;
    Value = 0;
    ULONGLONG number = 0;
    DWORD size = sizeof number;
    DWORD flags = 0;
    DWORD reserved = 0;
    if (httpInfo->QueryInfo(Option | HTTP_QUERY_FLAG_NUMBER64, &number, &size, &flags, &reserved) !=
        S_OK)
        return false;
    Value = number;
    return true;
}

bool TBSCB::QueryInfoText(DWORD Option, QString& Text)
{
    const ComPtr<IWinInetHttpInfo> httpInfo = httpInfoOf(Binding.get());
    if (!httpInfo)
        return false;
    Text.clear();
    QByteArray buffer(textQueryBufferSize, '\0');
    DWORD size = textQueryBufferSize;
    DWORD flags = 0;
    DWORD reserved = 0;
    if (httpInfo->QueryInfo(Option, buffer.data(), &size, &flags, &reserved) != S_OK)
        return false;
    const auto length = static_cast<qsizetype>(qstrnlen(buffer.constData(), buffer.size()));
    Text = QString::fromUtf8(buffer.constData(), length);
    return true;
}

} // namespace korva
