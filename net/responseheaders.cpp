/*
 * Keeps one response head as a trimmed status line and its header lines in arrival order, and
 * answers each lookup by scanning those lines. begin() starts a head and drops the lines of the
 * one before; addLine() then appends to it. Lines are stored as given, and rawCrlf() adds a break
 * to each.
 */
#include "responseheaders.h"

#include <cstring>
#include <limits>

namespace korva::platform
{

namespace
{

// Whether line is a header of that name (case ignored): the name, then its
// colon. Names hold no colon, so that colon is the line's first.
bool isHeaderOf(const QByteArray& line, QByteArrayView name)
{
    return line.size() > name.size() && line[name.size()] == ':' &&
           qstrnicmp(line.constData(), name.data(), size_t(name.size())) == 0;
}

} // namespace

std::optional<quint64> parseHeaderNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = static_cast<quint64>(c - '0');
        // Tested before multiplying, since a wrapped result could pass for a valid number. After
        // 1844674407370955161 a 5 still fits (the 64-bit maximum), while a 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void ResponseHeaders::begin(const QByteArray& statusLine)
{
    statusLine_ = statusLine.trimmed();
    lines_.clear();
    bytes_ = statusLine.size();
    status_ = 0;
    // "HTTP/x SSS text": the code is what lies between the first space and
    // the next (or the end).
    const QByteArrayView line(statusLine_);
    const qsizetype first = line.indexOf(' ');
    if (first >= 0 && line.first(first).startsWith("HTTP/")) {
        // "HTTP/1.1 200 OK" leaves "200 OK" and gives 200; "HTTP/2 204" has no second space, so
        // all of the rest is the code. Anything unparsable leaves the status 0.
        const QByteArrayView rest = line.sliced(first + 1);
        const qsizetype second = rest.indexOf(' ');
        const auto code = parseHeaderNumber(second < 0 ? rest : rest.first(second));
        if (code && *code < 1000)
            status_ = static_cast<int>(*code);
    }
}

void ResponseHeaders::addLine(const QByteArray& line)
{
    bytes_ += line.size();
    lines_.append(line);
}

std::optional<QByteArray> ResponseHeaders::value(QByteArrayView name) const
{
    // The first match wins. A header present without a value gives an empty text, an absent one
    // nullopt.
    for (const QByteArray& line : lines_)
        if (isHeaderOf(line, name))
            return QByteArrayView(line).sliced(name.size() + 1).trimmed().toByteArray();
    return std::nullopt;
}

QList<QByteArray> ResponseHeaders::values(QByteArrayView name) const
{
    QList<QByteArray> found;
    for (const QByteArray& line : lines_)
        if (isHeaderOf(line, name))
            found.append(QByteArrayView(line).sliced(name.size() + 1).trimmed().toByteArray());
    return found;
}

QByteArray ResponseHeaders::rawCrlf() const
{
    QByteArray raw;
    // Beyond the counted bytes, room for the CRLF of each line, of the status line and of the
    // closing empty line.
    raw.reserve(bytes_ + 2 * (lines_.size() + 2));
    raw.append(statusLine_).append("\r\n");
    for (const QByteArray& line : lines_)
        raw.append(line).append("\r\n");
    return raw.append("\r\n");
}

std::optional<std::uint64_t> ResponseHeaders::number(QByteArrayView name) const
{
    const std::optional<QByteArray> text = value(name);
    return text ? parseHeaderNumber(*text) : std::nullopt;
}

} // namespace korva::platform
