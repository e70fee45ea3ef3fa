/*
 * Derives a file name and path from a name and an address by string work alone, keeping no state.
 * safeOutputName tries the given name, then one taken from the address, passing both through
 * safeFileName, and falls back to a fixed name. Inside safeFileName each step works on the result
 * of the one before. Length limits count UTF-8 bytes, while positions such as dot count QChars.
 */
#include "safenames.h"

#include <algorithm>

namespace korva
{

namespace
{

// Longest extension, its dot included, that cutting a long name keeps whole.
constexpr qsizetype maxKeptExtensionBytes = 32;

// The last segment of address that is not empty; empty when it has none.
QString lastNonEmptySegment(const QString& address)
{
    qsizetype end = address.size();
    // Trailing slashes are skipped first: for "a/b//" end drops from 5 to 3, start becomes 2 and
    // the result is "b".
    while (end > 0 && address[end - 1] == QLatin1Char('/'))
        --end;
    if (end == 0)
        return {};
    const qsizetype start = address.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return address.mid(start, end - start);
}

QString afterLastSeparator(const QString& name)
{
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // With no separator cut is -1, so the whole name is kept.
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
    // The bytes outnumber limit here, so bytes[end] exists; a negative limit counts as 0.
    qsizetype end = std::max<qsizetype>(limit, 0);
    // Continuation bytes (10xxxxxx) belong to the character that began before.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end);
}

} // namespace

qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

QString cutKeepingExtension(const QString& name, qsizetype limit, qsizetype dot)
{
    if (name.toUtf8().size() <= limit)
        return name;
    if (dot >= 0) {
        const QString extension = name.mid(dot);
        const qsizetype extensionBytes = extension.toUtf8().size();
        // For a 300-byte name ending in ".txt" and a limit of 255, the stem gets 251 bytes.
        if (extensionBytes <= maxKeptExtensionBytes)
            return cutToUtf8Bytes(name.left(dot), limit - extensionBytes) + extension;
    }
    return cutToUtf8Bytes(name, limit);
}

QString defaultOutputName()
{
    return QStringLiteral("index.html");
}

QString NameFromAddress(const QString& address)
{
    const QString name = lastNonEmptySegment(address);
    return name.contains(QLatin1Char('.')) ? name : defaultOutputName();
}

QString safeFileName(const QString& name)
{
    // Control characters go before the dots: one in front of a dot would otherwise shield it, and
    // its later removal would leave a leading dot.
    const QString single = withoutControlCharacters(afterLastSeparator(name));
    const QString visible = withoutLeadingDots(single);
    return cutKeepingExtension(visible, maxFileNameBytes, extensionDot(visible));
}

QString safeOutputName(const QString& name, const QString& address)
{
    if (name.isEmpty())
        return {};
    if (QString safe = safeFileName(name); !safe.isEmpty())
        return safe;
    // An address ending in "/.." gives "..", which safeFileName empties, so the fixed name is
    // still needed.
    if (QString safe = safeFileName(NameFromAddress(address)); !safe.isEmpty())
        return safe;
    return defaultOutputName();
}

QString joinOutputPath(const QString& folder, const QString& name)
{
    // Adding a '/' to an empty folder would turn a relative name into an absolute path.
    if (folder.isEmpty())
        return folder + name;
    // Made in one piece: the path is joined for every file.
    const bool separated = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!separated)
        path.append(QLatin1Char('/'));
    return path.append(name);
}

} // namespace korva
