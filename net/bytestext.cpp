#include "bytestext.h"

#include <algorithm>

namespace korva::platform
{

namespace
{

constexpr char16_t escapeBase = 0xDC00; // a byte b >= 0x80 is U+DC00 + b

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of bytes, and its code
// point; 0 when it does not start with one (overlong forms, surrogates and
// code points beyond U+10FFFF are not valid).
qsizetype validSequence(QByteArrayView bytes, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    qsizetype length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(byte))
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || surrogate || codePoint > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString textFromBytes(QByteArrayView bytes)
{
    // Most names and lines are plain ASCII: nothing to validate or escape.
    if (!bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        }))
        return QString::fromLatin1(bytes);
    QString text;
    text.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        char32_t codePoint = 0;
        const qsizetype length = validSequence(bytes, codePoint);
        if (length == 0) {
            text.append(QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes[0]))));
            bytes = bytes.sliced(1);
            continue;
        }
        text.append(QStringView(QChar::fromUcs4(codePoint)));
        bytes = bytes.sliced(length);
    }
    return text;
}

QByteArray bytesFromText(QStringView text)
{
    // Plain ASCII holds no escaped bytes to put back.
    if (!text.isEmpty() &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0; // the run of ordinary text not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool escaped = u >= escapeBase + 0x80 && u <= escapeBase + 0xFF;
        const bool paired = i > 0 && text[i - 1].isHighSurrogate();
        if (!escaped || paired)
            continue;
        bytes.append(text.mid(start, i - start).toUtf8());
        bytes.append(static_cast<char>(u - escapeBase));
        start = i + 1;
    }
    bytes.append(text.mid(start).toUtf8());
    return bytes;
}

} // namespace korva::platform
