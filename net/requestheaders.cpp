#include "requestheaders.h"

#include <cstring>

namespace korva::platform
{

namespace
{

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isHeaderField(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i)
        if (!isTokenChar(line[i]))
            return false;
    return true;
}

QByteArray trimTrailingBlanks(QByteArray text)
{
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

RequestHeaders parseRequestHeaders(const QByteArray& block)
{
    RequestHeaders out;
    QByteArray normalised = block;
    normalised.replace('\r', '\n');
    for (const QByteArray& raw : normalised.split('\n')) {
        if (raw.trimmed().isEmpty() || raw.contains('\0'))
            continue;
        if (isHeaderField(raw))
            out.fields.append(raw);
        else if (out.userAgent.isEmpty())
            out.userAgent = trimTrailingBlanks(raw.trimmed());
    }
    return out;
}

bool asksForRange(const RequestHeaders& headers)
{
    for (const QByteArray& field : headers.fields)
        if (field.left(field.indexOf(':')).trimmed().compare("Range", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace korva::platform
