/*
 * Reads and writes settings by passing each call to the private-profile functions with names and
 * values as UTF-8. The object holds just the path and caches no values, so each read goes through
 * readProfileString again. Integers are stored as text and parsed strictly on the way back.
 */
#include "inifile.h"

#include "privateprofile.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace korva::platform
{

namespace
{

// Checked before Qt converts, since Qt's own parsing would also accept forms such as a leading
// plus sign. Empty text is refused.
bool allOf(const QByteArray& text, bool (*accepted)(char))
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), accepted);
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<int> hexInteger(const QByteArray& digits)
{
    if (!allOf(digits, isHexDigit) || digits.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // The cast keeps the 32 bits, so FFFFFFFF becomes -1.
    return ok ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
}

std::optional<int> decimalInteger(const QByteArray& text)
{
    // The sign is removed just for the digit check; the conversion below sees the whole text, so
    // -2147483648 still fits. A lone "-" leaves no digits and is refused.
    const QByteArray digits = text.startsWith('-') ? text.mid(1) : text;
    if (!allOf(digits, isDecimalDigit))
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> integerOf(const QByteArray& text)
{
    if (text.startsWith("0x") || text.startsWith("0X"))
        return hexInteger(text.mid(2));
    return decimalInteger(text);
}

} // namespace

IniFile::IniFile(QString fileName) : path_(std::move(fileName)) {}

const QString& IniFile::fileName() const
{
    return path_;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const std::optional<QByteArray> value =
        readProfileString(path_, section.toUtf8(), key.toUtf8());
    // The default stands in for a missing value, not for an empty one; readInteger gives the
    // default for both.
    return value ? QString::fromUtf8(*value) : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QByteArray> value =
        readProfileString(path_, section.toUtf8(), key.toUtf8());
    return value ? integerOf(*value).value_or(defaultValue) : defaultValue;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    return writeProfileString(path_, section.toUtf8(), key.toUtf8(), value.toUtf8());
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

} // namespace korva::platform
