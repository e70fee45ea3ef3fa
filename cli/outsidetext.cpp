#include "outsidetext.h"

#include "bytestext.h"

#include <algorithm>

namespace korva::cli
{

namespace
{

constexpr QChar openingQuote(0x2018);
constexpr QChar closingQuote(0x2019);

// The surrogates textFromBytes keeps a byte that is not UTF-8 in.
constexpr char16_t keptByteFirst = 0xDC80;
constexpr char16_t keptByteLast = 0xDCFF;

bool isPlainAscii(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\';
}

// Whether a character prints as itself, as the C library's UTF-8 locale
// tells (iswprint): not a control, a separator of lines or paragraphs, a
// surrogate or a code point without a character.
bool prints(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

void appendOctal(QString& out, unsigned char byte)
{
    out += u'\\';
    out += QChar(u'0' + (byte >> 6));
    out += QChar(u'0' + ((byte >> 3) & 7));
    out += QChar(u'0' + (byte & 7));
}

// The letter of a C escape for c, or 0 when it has none.
char16_t escapeLetter(char32_t c)
{
    switch (c) {
    case '\a':
        return u'a';
    case '\b':
        return u'b';
    case '\f':
        return u'f';
    case '\n':
        return u'n';
    case '\r':
        return u'r';
    case '\t':
        return u't';
    case '\v':
        return u'v';
    case '\\':
        return u'\\';
    default:
        return 0;
    }
}

// text escaped as gnulib's quotearg escapes it; with quoted, a closing quote
// inside gets a backslash, as it would end the quoted name.
QString escaped(QStringView text, bool quoted)
{
    if (std::all_of(text.begin(), text.end(), isPlainAscii))
        return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u >= keptByteFirst && u <= keptByteLast) {
            appendOctal(out, static_cast<unsigned char>(u - 0xDC00));
            continue;
        }
        char32_t codePoint = u;
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
            length = 2;
        }
        if (const char16_t letter = escapeLetter(codePoint)) {
            out += u'\\';
            out += QChar(letter);
        } else if (codePoint == 0) {
            // "\0", made "\000" before a digit so that the digit stays one.
            const bool digitNext = i + 1 < text.size() && text[i + 1].isDigit();
            out += digitNext ? QStringLiteral("\\000") : QStringLiteral("\\0");
        } else if (!prints(codePoint)) {
            for (const char byte : text.mid(i, length).toUtf8())
                appendOctal(out, static_cast<unsigned char>(byte));
        } else {
            if (quoted && c == closingQuote)
                out += u'\\';
            out += text.mid(i, length);
        }
        i += length - 1;
    }
    return out;
}

constexpr char hexDigits[] = "0123456789ABCDEF";

} // namespace

QString escapedAddress(QStringView address)
{
    const auto printable = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; };
    if (std::all_of(address.begin(), address.end(), printable))
        return address.toString();
    QString out;
    for (const char b : platform::bytesFromText(address)) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte >= 0x20 && byte < 0x7F) {
            out += QLatin1Char(b);
            continue;
        }
        out += u'%';
        out += QLatin1Char(hexDigits[byte >> 4]);
        out += QLatin1Char(hexDigits[byte & 15]);
    }
    return out;
}

QString escapedText(QStringView text)
{
    return escaped(text, false);
}

QString quotedText(QStringView text)
{
    return openingQuote + escaped(text, true) + closingQuote;
}

} // namespace korva::cli
