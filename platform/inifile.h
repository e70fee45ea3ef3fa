// A settings file in the INI text format, read and written value by value with
// the rules of the private-profile functions (privateprofile.h).
#pragma once

#include <QString>

namespace korva::platform
{

class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString& fileName() const;

    // The key's value, or defaultValue when the file, section or key is missing.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // The key's value as a 32-bit integer: decimal, with an optional '-', or
    // hexadecimal after "0x" or "0X" (up to 8 digits, taken as the 32 bits of
    // the number). defaultValue when the key is missing or its whole value is
    // not such a number (letters, a decimal out of range, nothing).
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Sets the key's value; answers false, leaving the file as it was, when the
    // value cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);

    // Sets the key's value to the decimal text of value; as writeString.
    bool writeInteger(const QString& section, const QString& key, int value);

private:
    QString path_;
};

} // namespace korva::platform
