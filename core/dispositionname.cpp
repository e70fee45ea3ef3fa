#include "dispositionname.h"

#include "hexdigit.h"

#include <QStringDecoder>
#include <QStringView>

namespace korva
{

namespace
{

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

struct DispositionParameter {
    QStringView name;
    QString value;
};

// Reads the parameters of a Content-Disposition header one by one.
class DispositionReader
{
public:
    explicit DispositionReader(QStringView header) : header_(header) {}

    // The next parameter; no value at the end of the header. Items without
    // '=', the disposition type among them, are skipped.
    std::optional<DispositionParameter> next()
    {
        while (pos_ < header_.size()) {
            const qsizetype start = pos_;
            while (pos_ < header_.size() && header_[pos_] != QLatin1Char('=') &&
                   header_[pos_] != QLatin1Char(';'))
                ++pos_;
            if (pos_ == header_.size() || header_[pos_] == QLatin1Char(';')) {
                ++pos_;
                continue;
            }
            const QStringView name = trimmedBlanks(header_.mid(start, pos_ - start));
            ++pos_; // '='
            while (pos_ < header_.size() && isBlank(header_[pos_]))
                ++pos_;
            const bool quoted = pos_ < header_.size() && header_[pos_] == QLatin1Char('"');
            return DispositionParameter{name, quoted ? quotedValue() : tokenValue()};
        }
        return std::nullopt;
    }

private:
    // A quoted string from the opening quote at pos_, its escapes resolved.
    // Whatever follows the closing quote is skipped up to and including the
    // next ';'. Without a closing quote the value runs to the end.
    QString quotedValue()
    {
        QString value;
        ++pos_; // the opening quote
        while (pos_ < header_.size() && header_[pos_] != QLatin1Char('"')) {
            if (header_[pos_] == QLatin1Char('\\') && pos_ + 1 < header_.size())
                ++pos_;
            value += header_[pos_++];
        }
        const qsizetype semicolon = header_.indexOf(QLatin1Char(';'), pos_);
        pos_ = semicolon < 0 ? header_.size() : semicolon + 1;
        return value;
    }

    // The text from pos_ to the next ';', without blanks around it.
    QString tokenValue()
    {
        const qsizetype semicolon = header_.indexOf(QLatin1Char(';'), pos_);
        const qsizetype end = semicolon < 0 ? header_.size() : semicolon;
        const QStringView value = trimmedBlanks(header_.mid(pos_, end - pos_));
        pos_ = end + 1;
        return value.toString();
    }

    QStringView header_;
    qsizetype pos_ = 0;
};

// The bytes that pct-encoded text stands for: %XX escapes decoded, printable
// ASCII taken as it is. No value for a broken escape or any other character.
std::optional<QByteArray> percentDecoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'%') {
            const int high =
                i + 2 < text.size() ? platform::hexDigitValue(text[i + 1].unicode()) : -1;
            const int low = high < 0 ? -1 : platform::hexDigitValue(text[i + 2].unicode());
            if (low < 0)
                return std::nullopt;
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (u >= 0x20 && u < 0x7F) {
            bytes.append(static_cast<char>(u));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// The text of an extended parameter value, charset'language'pct-encoded, for
// the charsets UTF-8 and ISO-8859-1; no value when it is not well formed.
std::optional<QString> decodedExtendedValue(QStringView value)
{
    const qsizetype charsetEnd = value.indexOf(QLatin1Char('\''));
    const qsizetype languageEnd =
        charsetEnd < 0 ? -1 : value.indexOf(QLatin1Char('\''), charsetEnd + 1);
    if (languageEnd < 0)
        return std::nullopt;
    const QStringView charset = value.left(charsetEnd);
    const bool utf8 = charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    const bool latin1 = charset.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0;
    if (!utf8 && !latin1)
        return std::nullopt;
    const std::optional<QByteArray> bytes = percentDecoded(value.mid(languageEnd + 1));
    if (!bytes)
        return std::nullopt;
    if (latin1)
        return QString::fromLatin1(*bytes);
    // A byte order mark stays: it is part of the name that was sent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

DispositionName NameFromDisposition(const std::optional<QString>& headerText)
{
    if (!headerText)
        return {};
    std::optional<QString> plain;
    std::optional<QString> extended;
    bool extendedSeen = false;
    DispositionReader reader(*headerText);
    while (const std::optional<DispositionParameter> parameter = reader.next()) {
        if (parameter->name.compare(QLatin1String("filename"), Qt::CaseInsensitive) == 0) {
            if (!plain)
                plain = parameter->value;
        } else if (parameter->name.compare(QLatin1String("filename*"), Qt::CaseInsensitive) == 0) {
            // Only the first one counts, also when it cannot be decoded.
            if (!extendedSeen)
                extended = decodedExtendedValue(parameter->value);
            extendedSeen = true;
        }
    }
    for (const std::optional<QString>& name : {extended, plain}) {
        if (name && !name->isEmpty())
            return {*name, true};
    }
    if (extended || plain)
        return {QString(), false};
    return {};
}

} // namespace korva
