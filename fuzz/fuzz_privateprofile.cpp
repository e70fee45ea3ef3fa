// Settings files: the input is the whole file. It is written to a scratch file
// and read back through every reader (readProfileString,
// GetPrivateProfileStringA into buffers of several sizes,
// GetPrivateProfileIntA, IniFile), with the names the program uses and with
// section and key names taken from the file's own lines, as written and in
// other case and with blanks around them.
#include "fuzzsupport.h"
#include "inifile.h"
#include "privateprofile.h"

#include <QList>
#include <cstring>
#include <memory>

using korva::fuzz::ScratchFile;
using korva::platform::IniFile;
using korva::platform::readProfileString;

namespace
{

constexpr char defaultText[] = "<default>";
constexpr int defaultNumber = 262;
constexpr char untouched = '\x5A';

const ScratchFile& scratch()
{
    static const ScratchFile file(QStringLiteral("Options.ini"));
    return file;
}

struct Names {
    QList<QByteArray> sections;
    QList<QByteArray> keys;
};

// Up to three section names ("[name]" lines) and three key names (the text
// before '=') from the first lines of the file, untrimmed.
Names namesFrom(const QByteArray& content)
{
    Names names;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size() && i < 32; ++i) {
        const QByteArray& line = lines[i];
        const qsizetype open = line.indexOf('[');
        const qsizetype equals = line.indexOf('=');
        if (open >= 0 && names.sections.size() < 3) {
            const qsizetype close = line.indexOf(']', open);
            names.sections.append(line.mid(open + 1, close < 0 ? -1 : close - open - 1));
        } else if (equals >= 0 && names.keys.size() < 3) {
            names.keys.append(line.left(equals));
        }
    }
    return names;
}

// GetPrivateProfileStringA into a buffer of exactly size bytes: the value (or
// the default) cut to size - 1 bytes, with its zero; nothing written past it.
void checkCopy(const QByteArray& section, const QByteArray& key,
               const std::optional<QByteArray>& value, const QByteArray& fileName, DWORD size)
{
    const std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), untouched, size);
    const DWORD copied = GetPrivateProfileStringA(section.constData(), key.constData(), defaultText,
                                                  buffer.get(), size, fileName.constData());
    if (size == 0) {
        FUZZ_CHECK(copied == 0);
        return;
    }
    const QByteArray expected = value.value_or(QByteArray(defaultText));
    FUZZ_CHECK(copied == std::min<DWORD>(static_cast<DWORD>(expected.size()), size - 1));
    FUZZ_CHECK(std::memcmp(buffer.get(), expected.constData(), copied) == 0);
    FUZZ_CHECK(buffer[copied] == '\0');
    for (DWORD i = copied + 1; i < size; ++i)
        FUZZ_CHECK(buffer[i] == untouched);
}

// The value of section and key, which GetPrivateProfileStringA copies into a
// buffer of smallSize bytes. Names holding a NUL reach the C functions cut at
// it, so those are asked only through readProfileString.
std::optional<QByteArray> read(const QByteArray& section, const QByteArray& key, DWORD smallSize)
{
    const QString path = scratch().path();
    const std::optional<QByteArray> value = readProfileString(path, section, key);
    if (value)
        FUZZ_CHECK(!value->contains('\n'));
    if (!section.contains('\0') && !key.contains('\0'))
        checkCopy(section, key, value, path.toUtf8(), smallSize);
    return value;
}

// Every reader on one section and key.
void readAll(const QByteArray& section, const QByteArray& key, DWORD smallSize)
{
    const std::optional<QByteArray> value = read(section, key, smallSize);
    if (section.contains('\0') || key.contains('\0'))
        return;
    const QString path = scratch().path();
    const QByteArray fileName = path.toUtf8();
    checkCopy(section, key, value, fileName, 0);
    checkCopy(section, key, value, fileName, 256);

    const UINT number = GetPrivateProfileIntA(section.constData(), key.constData(), defaultNumber,
                                              fileName.constData());
    const IniFile ini(path);
    const QString sectionText = QString::fromUtf8(section);
    const QString keyText = QString::fromUtf8(key);
    const int iniNumber = ini.readInteger(sectionText, keyText, defaultNumber);
    const QString iniText = ini.readString(sectionText, keyText, QStringLiteral("<default>"));
    if (!value) {
        FUZZ_CHECK(number == static_cast<UINT>(defaultNumber));
        FUZZ_CHECK(iniNumber == defaultNumber);
        FUZZ_CHECK(iniText == QStringLiteral("<default>"));
    } else {
        FUZZ_CHECK(iniText == QString::fromUtf8(*value));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scratch().write(data, size);
    const DWORD smallSize = size == 0 ? 2 : 2 + data[0] % 16;

    readAll("Position", "Left", smallSize);
    readAll("position", "TOP", smallSize);
    readAll("Settings", "DownloadDir", smallSize);

    // Every reader on the first names from the file, the rest only read.
    const Names names = namesFrom(korva::fuzz::bytesOf(data, size));
    for (const QByteArray& section : names.sections) {
        for (const QByteArray& key : names.keys)
            read(section, key, smallSize);
    }
    if (!names.sections.isEmpty() && !names.keys.isEmpty()) {
        const QByteArray& section = names.sections.first();
        const QByteArray& key = names.keys.first();
        readAll(section, key, smallSize);
        readAll(" " + section.toUpper() + "\t", key.toLower() + " ", smallSize);
    }
    return 0;
}
