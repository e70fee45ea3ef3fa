/*
 * Converts between the text of wget's HSTS database and a list of entries, without touching the
 * disk itself. A line is split into fields and checked, and one that fails a check is dropped
 * while the others are kept. The writer puts the fields in the order the parser expects.
 */
#include "hstsfile.h"

#include <QList>

namespace korva::platform
{

namespace
{

// A number made of decimal digits only, as the file's numeric fields are.
std::optional<qint64> unsignedField(const QByteArray& field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    // toLongLong() accepts a leading plus sign, so "+80" has to be refused separately.
    if (!ok || value < 0 || field.startsWith('+'))
        return std::nullopt;
    return value;
}

} // namespace

bool isIpAddress(const QByteArray& host)
{
    // A host name never holds ':'; an IPv6 address always does.
    if (host.contains(':'))
        return true;
    const QList<QByteArray> parts = host.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 || part.startsWith('+') ||
            part.startsWith('-'))
            return false;
    }
    return true;
}

std::optional<HstsEntry> parseHstsLine(const QByteArray& line)
{
    // Tabs, runs of spaces and a trailing carriage return are all reduced here, so one split on a
    // space is enough below.
    const QByteArray text = line.simplified();
    if (text.isEmpty() || text.startsWith('#'))
        return std::nullopt;
    const QList<QByteArray> fields = text.split(' ');
    // Fields after the fifth are ignored.
    if (fields.size() < 5)
        return std::nullopt;
    const auto port = unsignedField(fields[1]);
    const auto subdomains = unsignedField(fields[2]);
    const auto created = unsignedField(fields[3]);
    const auto maxAge = unsignedField(fields[4]);
    if (!port || *port > 65535 || !subdomains || !created || !maxAge)
        return std::nullopt;
    const QByteArray host = fields[0].toLower();
    if (isIpAddress(host))
        return std::nullopt;
    // A non-zero flag counts as set, so a 2 is written back as 1.
    return HstsEntry{host, int(*port), *subdomains != 0, *created, *maxAge};
}

QList<HstsEntry> parseHstsFile(const QByteArray& text)
{
    QList<HstsEntry> entries;
    // The empty piece after a final newline is refused by the parser. Repeated hosts stay as
    // separate entries, in file order.
    for (const QByteArray& line : text.split('\n'))
        if (const auto entry = parseHstsLine(line))
            entries.append(*entry);
    return entries;
}

QByteArray formatHstsFile(const QList<HstsEntry>& entries)
{
    QByteArray text = "# HSTS 1.0 Known Hosts database for GNU Wget.\n"
                      "# Edit at your own risk.\n"
                      "# <hostname>\t<port>\t<incl. subdomains>\t<created>\t<max-age>\n";
    for (const HstsEntry& e : entries)
        text += e.host + '\t' + QByteArray::number(e.port) + '\t' +
                (e.includeSubdomains ? "1" : "0") + '\t' + QByteArray::number(e.created) + '\t' +
                QByteArray::number(e.maxAge) + '\n';
    return text;
}

} // namespace korva::platform
