/*
 * Reads and edits INI files as lists of raw lines, so that lines an edit does not touch go back as
 * they were. A read splits the file, finds the section's range of lines, then the key's line
 * within it, and takes the value from that line. A write goes through editProfile, which checks
 * the names, loads the lines, changes or removes some and saves the whole file. The C-style
 * functions at the end wrap these steps and turn null arguments and failures into their own
 * answers. No file content is kept between calls.
 */
#include "privateprofile.h"

#include "hexdigit.h"
#include "lasterror.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace korva::platform
{

namespace
{

// The file as lines, each without its LF (a CR before it stays in the line).
struct ProfileLines {
    QList<QByteArray> lines;
    // Lets joinLines leave out the final LF when the file had none.
    bool endsWithNewline = true;
    // Set when at least one line ends in CR; added lines then get a CR too.
    bool crlf = false;
};

struct SectionRange {
    qsizetype header = -1; // index of the "[...]" line; -1: no such section
    qsizetype end = 0;     // index after the last line of its body
};

ProfileLines splitLines(const QByteArray& content)
{
    ProfileLines file;
    // split() would give one empty line here, and a new section would start below a blank line.
    if (content.isEmpty())
        return file;
    file.lines = content.split('\n');
    file.endsWithNewline = content.endsWith('\n');
    // "a\nb\n" splits into "a", "b" and an empty piece after the last LF, which is not a line.
    if (file.endsWithNewline)
        file.lines.removeLast();
    file.crlf = std::any_of(file.lines.cbegin(), file.lines.cend(),
                            [](const QByteArray& line) { return line.endsWith('\r'); });
    return file;
}

QByteArray joinLines(const ProfileLines& file)
{
    QByteArray content = file.lines.join('\n');
    if (file.endsWithNewline && !file.lines.isEmpty())
        content += '\n';
    return content;
}

QByteArray withoutCr(const QByteArray& line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

bool namesMatch(const QByteArray& a, const QByteArray& b)
{
    // Decoded before comparing, because case cannot be matched byte by byte outside ASCII, as in
    // Cyrillic names.
    return a == b || QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

bool sectionName(const QByteArray& line, QByteArray& name)
{
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return false;
    const qsizetype close = text.indexOf(']');
    // Without a ']' the length is -1 and the rest of the line is the name. For "[ Main ] x" the
    // bracket is at 7, so six characters are taken and trimmed to "Main".
    name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
    return true;
}

bool keyName(const QByteArray& line, QByteArray& name)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    name = line.left(equals).trimmed();
    return true;
}

// The line must hold a '=', as those found by findKey do. The size test keeps a lone quote, which
// is both first and last character, from being taken for a pair.
QByteArray valueOf(const QByteArray& line)
{
    QByteArray value = withoutCr(line).mid(line.indexOf('=') + 1).trimmed();
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

SectionRange findSection(const ProfileLines& file, const QByteArray& section)
{
    SectionRange range;
    QByteArray name;
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        if (!sectionName(file.lines[i], name))
            continue;
        // The next header of any name closes the range. This test stands before the name
        // comparison, so the matching header cannot close its own section.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (namesMatch(name, section))
            range.header = i;
    }
    range.end = file.lines.size();
    return range;
}

qsizetype findKey(const ProfileLines& file, const SectionRange& range, const QByteArray& key)
{
    // A missing section answers like a missing key, so callers can pass the result of findSection
    // straight in.
    if (range.header < 0)
        return -1;
    QByteArray name;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (keyName(file.lines[i], name) && namesMatch(name, key))
            return i;
    }
    return -1;
}

// Reads the whole file; nothing when it is missing or cannot be read.
std::optional<QByteArray> fileContent(const QString& fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// ---- Writing ----

QByteArray lineEnd(const ProfileLines& file)
{
    return file.crlf ? QByteArray("\r") : QByteArray();
}

// Keeps the key, the '=', the blanks after it and the CR: "Path = old\r" set to new becomes "Path
// = new\r". Quotes around the old value go with it.
void replaceValue(QByteArray& line, const QByteArray& value)
{
    const bool cr = line.endsWith('\r');
    qsizetype start = line.indexOf('=') + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    line = line.left(start) + value + (cr ? "\r" : "");
}

// The header itself when the body has no filled line, so a new key goes right below it. Blank
// lines before the next section stay below the new key.
qsizetype lastFilledLine(const ProfileLines& file, const SectionRange& range)
{
    qsizetype last = range.header;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (!withoutCr(file.lines[i]).trimmed().isEmpty())
            last = i;
    }
    return last;
}

void appendLine(ProfileLines& file, qsizetype at, const QByteArray& text)
{
    // A line added at the end is given a line end even if the last line had none.
    if (at == file.lines.size())
        file.endsWithNewline = true;
    file.lines.insert(at, text + lineEnd(file));
}

void setValue(ProfileLines& file, const QByteArray& section, const QByteArray& key,
              const QByteArray& value)
{
    const SectionRange range = findSection(file, section.trimmed());
    const qsizetype keyLine = findKey(file, range, key.trimmed());
    if (keyLine >= 0) {
        replaceValue(file.lines[keyLine], value);
    } else if (range.header >= 0) {
        appendLine(file, lastFilledLine(file, range) + 1, key + '=' + value);
    } else {
        appendLine(file, file.lines.size(), '[' + section + ']');
        // The size is asked for again: it has grown by the header, so the key lands below it.
        appendLine(file, file.lines.size(), key + '=' + value);
    }
}

// Removes the key's line, or the whole section when key is nullptr; answers
// whether anything was removed.
bool removeEntry(ProfileLines& file, const QByteArray& section, const QByteArray* key)
{
    const SectionRange range = findSection(file, section.trimmed());
    if (range.header < 0)
        return false;
    if (key == nullptr) {
        // The range stops before the next header, so the section's comments and blank lines go
        // with it.
        file.lines.remove(range.header, range.end - range.header);
        return true;
    }
    const qsizetype keyLine = findKey(file, range, key->trimmed());
    if (keyLine < 0)
        return false;
    file.lines.remove(keyLine);
    return true;
}

bool hasLineBreak(const QByteArray& text)
{
    return text.contains('\n') || text.contains('\r');
}

// Keeps an entry readable as the one that was written: a line break would start another line, a
// '=' would end the key early and a ']' the section name. A null key or value belongs to a removal
// and has nothing to check.
bool acceptable(const QByteArray& section, const QByteArray* key, const QByteArray* value)
{
    if (hasLineBreak(section) || section.contains(']'))
        return false;
    if (key != nullptr && (hasLineBreak(*key) || key->contains('=')))
        return false;
    return value == nullptr || !hasLineBreak(*value);
}

bool saveFile(const QString& fileName, const ProfileLines& file)
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray content = joinLines(file);
    if (out.write(content) != content.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// The existing file's lines; nothing when something that is not a readable
// file stands in its place.
std::optional<ProfileLines> linesForWriting(const QString& fileName)
{
    const QFileInfo info(fileName);
    // exists() follows links, so a link to a missing file looks absent. isSymLink() sends it on to
    // fileContent, which fails, and the link is not replaced by a new file.
    if (!info.exists() && !info.isSymLink())
        return ProfileLines{};
    const std::optional<QByteArray> content = fileContent(fileName);
    if (!content)
        return std::nullopt;
    return splitLines(*content);
}

// Sets, or with value nullptr removes, an entry; answers the error number.
DWORD editProfile(const QString& fileName, const QByteArray& section, const QByteArray* key,
                  const QByteArray* value)
{
    if (!acceptable(section, key, value))
        return ERROR_INVALID_PARAMETER;
    std::optional<ProfileLines> file = linesForWriting(fileName);
    if (!file)
        return ERROR_ACCESS_DENIED;
    // A null key removes the section even when a value is given. A removal that finds nothing
    // counts as success and leaves the file unwritten.
    if (key != nullptr && value != nullptr)
        setValue(*file, section, *key, *value);
    else if (!removeEntry(*file, section, key))
        return ERROR_SUCCESS;
    return saveFile(fileName, *file) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// ---- Integers ----

// The value of a digit of the given base; -1 for any other character.
int digitValue(char c, int base)
{
    const int value = hexDigitValue(static_cast<unsigned char>(c));
    return value < base ? value : -1;
}

// The number at the start of text, wrapping as 32-bit arithmetic does.
UINT leadingInteger(const QByteArray& text)
{
    const bool negative = text.startsWith('-');
    const bool hex = text.startsWith("0x") || text.startsWith("0X");
    const int base = hex ? 16 : 10;
    // Sign and hex prefix exclude each other: "0x1F" starts at 2 and gives 31, while "-0x10" is
    // read as decimal, stops at the x and gives 0.
    qsizetype i = hex ? 2 : (negative ? 1 : 0);
    UINT number = 0;
    for (; i < text.size() && digitValue(text[i], base) >= 0; ++i)
        number = number * static_cast<UINT>(base) + static_cast<UINT>(digitValue(text[i], base));
    // Unsigned subtraction wraps, so "-5" gives 4294967291, the bit pattern of a signed -5.
    return negative ? 0u - number : number;
}

} // namespace

std::optional<QByteArray> readProfileString(const QString& fileName, const QByteArray& section,
                                            const QByteArray& key)
{
    const std::optional<QByteArray> content = fileContent(fileName);
    if (!content)
        return std::nullopt;
    const ProfileLines file = splitLines(*content);
    const qsizetype line = findKey(file, findSection(file, section.trimmed()), key.trimmed());
    if (line < 0)
        return std::nullopt;
    // A key with nothing after its '=' gives an empty value, not nullopt, so the callers below do
    // not use their default for it.
    return valueOf(file.lines[line]);
}

bool writeProfileString(const QString& fileName, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    return editProfile(fileName, section, &key, &value) == ERROR_SUCCESS;
}

} // namespace korva::platform

namespace
{

QString pathOf(const char* fileName)
{
    return QString::fromUtf8(fileName);
}

} // namespace

using korva::platform::editProfile;
using korva::platform::leadingInteger;
using korva::platform::readProfileString;

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // Done before the other arguments are checked, so an early return leaves an empty text instead
    // of old bytes.
    buffer[0] = '\0';
    if (section == nullptr || key == nullptr || fileName == nullptr)
        return 0;
    const QByteArray value = readProfileString(pathOf(fileName), section, key)
                                 .value_or(QByteArray(defaultValue ? defaultValue : ""));
    // One byte is kept for the zero: "hello" with size 4 copies 3 bytes and answers 3. size is at
    // least 1 here, so size - 1 cannot wrap.
    const DWORD copied = std::min<DWORD>(static_cast<DWORD>(value.size()), size - 1);
    std::memcpy(buffer, value.constData(), copied);
    buffer[copied] = '\0';
    return copied;
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName)
{
    if (section == nullptr || key == nullptr || fileName == nullptr)
        return static_cast<UINT>(defaultValue);
    const std::optional<QByteArray> value = readProfileString(pathOf(fileName), section, key);
    return value ? leadingInteger(*value) : static_cast<UINT>(defaultValue);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName)
{
    if (section == nullptr || fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const QByteArray keyText(key ? key : "");
    const QByteArray valueText(value ? value : "");
    // The pointers, not the texts, carry the request: an empty value is written, while a null one
    // removes the key.
    const DWORD error = editProfile(pathOf(fileName), section, key ? &keyText : nullptr,
                                    value ? &valueText : nullptr);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return 1;
}
