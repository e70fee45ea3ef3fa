/*
 * Sorts the lines of a header block by one test, a non-empty token before the first colon, so that
 * the later search of the fields can rely on each having a name.
 */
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
    // strchr also finds the terminating NUL of its string, so without the first test a NUL would
    // pass as a token character.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isHeaderField(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i)
        if (!isTokenChar(line[i]))
            return false;
    return true;
}

QByteArrayView trimTrailingBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

RequestHeaders parseRequestHeaders(const QByteArray& block)
{
    RequestHeaders out;
    // Line by line in place: CR and LF each end one.
    const QByteArrayView text(block);
    qsizetype start = 0;
    // The last line needs no break: for "A: 1" end stops at 4, start becomes 5 and the loop ends.
    // In a CRLF pair the LF yields an empty line, skipped below.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArrayView raw = text.sliced(start, end - start);
        start = end + 1;
        if (raw.trimmed().isEmpty() || raw.contains('\0'))
            continue;
        if (isHeaderField(raw))
            out.fields.append(raw.toByteArray());
        else if (out.userAgent.isEmpty())
            out.userAgent = trimTrailingBlanks(raw.trimmed()).toByteArray();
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
