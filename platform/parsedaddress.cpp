/*
 * Parses an address anew only when it differs from the thread's previous one or none is kept yet.
 */
#include "parsedaddress.h"

namespace korva::platform
{

QUrl parsedAddress(const QByteArray& url)
{
    thread_local QByteArray lastAddress;
    thread_local QUrl lastParse;
    if (lastAddress.isNull() || url != lastAddress) {
        lastParse = QUrl::fromEncoded(url);
        lastAddress = url;
    }
    return lastParse;
}

} // namespace korva::platform
