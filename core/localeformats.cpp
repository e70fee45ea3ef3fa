/*
 * Reduces a locale's long time pattern to a small pattern language and renders times of day and
 * numbers with the settings that result. On the way in, the pattern is split into tokens, cleaned,
 * given seconds and joined again into longTimeFormat. On the way out, the same tokenizer reads
 * longTimeFormat back, so what patternOf writes and what timeTokens reads must stay in step. The
 * token list and the last rendered time are cached per thread, and the user's default settings are
 * built once for the process.
 */
#include "localeformats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korva::platform
{

namespace
{

// Hidden fields are recognised so that their letters are not taken for text, but they print
// nothing. A Separator stands for whatever mark the settings hold, while a Literal prints its own
// text.
enum class TimeField { Hour, Minute, Second, AmPm, Hidden, Separator, Literal };

struct TimeToken {
    TimeField field;
    // For a field this is the run of pattern letters, whose length later decides the padding of
    // the hour; for a literal it is the text with its quoting already removed.
    QString text;
};

using TimeTokens = std::vector<TimeToken>;

// Joins the text to a preceding literal, so that literals added through here are never neighbours.
// The code that looks at the tokens on either side of a mark relies on finding a whole text in one
// token.
void appendLiteral(TimeTokens& tokens, const QString& text)
{
    if (!tokens.empty() && tokens.back().field == TimeField::Literal)
        tokens.back().text += text;
    else
        tokens.push_back({TimeField::Literal, text});
}

// Reads a quoted text starting at the quote at `at`; answers the index after it.
qsizetype readQuoted(const QString& format, qsizetype at, TimeTokens& tokens)
{
    // Two quotes in a row outside a quoted text stand for one quote character, not for an empty
    // text.
    if (at + 1 < format.size() && format[at + 1] == u'\'') {
        appendLiteral(tokens, QStringLiteral("'"));
        return at + 2;
    }
    QString text;
    qsizetype i = at + 1;
    // A text whose closing quote is absent runs to the end of the format.
    while (i < format.size()) {
        if (format[i] != u'\'') {
            text += format[i++];
        } else if (i + 1 < format.size() && format[i + 1] == u'\'') {
            text += u'\'';
            i += 2;
        } else {
            ++i;
            break;
        }
    }
    appendLiteral(tokens, text);
    return i;
}

// The index must be inside the format. The result is at least 1 and at most longest, so "hhh" with
// a longest of 2 gives "hh" now and leaves "h" for the next token.
qsizetype runLength(const QString& format, qsizetype at, qsizetype longest)
{
    qsizetype length = 1;
    while (length < longest && at + length < format.size() && format[at + length] == format[at])
        ++length;
    return length;
}

// The field a pattern letter starts and the longest run of it that forms one
// field; Literal for characters that start none.
TimeField fieldOf(QChar c, qsizetype& longest)
{
    longest = 1;
    switch (c.unicode()) {
    case u'h':
    case u'H':
        longest = 2;
        return TimeField::Hour;
    case u'm':
        longest = 2;
        return TimeField::Minute;
    case u's':
        longest = 2;
        return TimeField::Second;
    case u'z':
        longest = 3;
        return TimeField::Hidden;
    case u't':
        longest = 4;
        return TimeField::Hidden;
    case u':':
        return TimeField::Separator;
    default:
        return TimeField::Literal;
    }
}

// Each pass consumes at least one character, which ends the loop. For example "h:mm ap" becomes
// Hour "h", Separator, Minute "mm", Literal " " and AmPm "ap".
TimeTokens timeTokens(const QString& format)
{
    TimeTokens tokens;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            i = readQuoted(format, i, tokens);
            continue;
        }
        qsizetype length = 1;
        TimeField field = TimeField::Literal;
        // The marker is handled apart from fieldOf because its two letters differ, and runLength
        // only counts repeats of one character.
        if (c == u'A' || c == u'a') {
            field = TimeField::AmPm;
            const bool withP = i + 1 < format.size() && format[i + 1].toLower() == u'p';
            length = withP ? 2 : 1;
        } else {
            qsizetype longest = 1;
            field = fieldOf(c, longest);
            length = runLength(format, i, longest);
        }
        if (field == TimeField::Literal)
            appendLiteral(tokens, format.mid(i, length));
        else
            tokens.push_back({field, format.mid(i, length)});
        i += length;
    }
    return tokens;
}

QString twoDigits(int value)
{
    // The digit arithmetic below holds only for 0 to 99; other values take the general route,
    // which pads but never cuts.
    if (value < 0 || value > 99)
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    const QChar digits[] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
    return QString(digits, 2);
}

QString hourText(int hour, const QString& pattern, const FormatSettings& settings)
{
    if (settings.twelveHour) {
        // Hours 0 and 12 both leave 0 here and are shown as 12, while 13 becomes 1.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    return pattern.size() >= 2 ? twoDigits(hour) : QString::number(hour);
}

// ---- Building the settings from a locale ----

bool isBlankOrPunctuation(QChar c)
{
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

// Drops the time zone and milliseconds, with the blanks and brackets that
// framed them at either end of the pattern.
TimeTokens withoutHiddenFields(const TimeTokens& tokens)
{
    // Literals go through appendLiteral so that the texts around a dropped field merge. In
    // "HH:mm:ss (t)" the pieces " (" and ")" become " ()", which the trimming at the end then
    // removes whole.
    TimeTokens kept;
    for (const TimeToken& token : tokens) {
        if (token.field == TimeField::Literal)
            appendLiteral(kept, token.text);
        else if (token.field != TimeField::Hidden)
            kept.push_back(token);
    }
    if (!kept.empty() && kept.front().field == TimeField::Literal) {
        QString& text = kept.front().text;
        while (!text.isEmpty() && isBlankOrPunctuation(text.front()))
            text.remove(0, 1);
    }
    if (!kept.empty() && kept.back().field == TimeField::Literal) {
        QString& text = kept.back().text;
        while (!text.isEmpty() && isBlankOrPunctuation(text.back()))
            text.chop(1);
    }
    // Trimming can leave a literal with no text; it is erased only now, once front and back are no
    // longer needed.
    std::erase_if(
        kept, [](const TimeToken& t) { return t.field == TimeField::Literal && t.text.isEmpty(); });
    return kept;
}

qsizetype indexOf(const TimeTokens& tokens, TimeField field)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].field == field)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

bool isClockField(TimeField field)
{
    return field == TimeField::Hour || field == TimeField::Minute || field == TimeField::Second;
}

// The locale's separator between the hour and the minutes, when that is a
// single mark; ":" otherwise.
QString separatorOf(const TimeTokens& tokens)
{
    // The hour must be followed by two more tokens, the mark and the minutes. "HH.mm.ss" gives
    // "."; a text such as " h " is longer than one character and gives ":".
    const qsizetype hour = indexOf(tokens, TimeField::Hour);
    if (hour < 0 || hour + 2 >= static_cast<qsizetype>(tokens.size()))
        return QStringLiteral(":");
    const TimeToken& between = tokens[hour + 1];
    const bool singleMark = between.field == TimeField::Literal && between.text.size() == 1 &&
                            isBlankOrPunctuation(between.text[0]) && !between.text[0].isSpace();
    if (singleMark && tokens[hour + 2].field == TimeField::Minute)
        return between.text;
    return QStringLiteral(":");
}

// Marks every occurrence of the separator between two clock fields as the
// time separator of the pattern.
void markSeparators(TimeTokens& tokens, const QString& separator)
{
    // The bounds give each visited token a neighbour on both sides, and writing i + 1 on the left
    // avoids unsigned underflow for an empty list.
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
        TimeToken& token = tokens[i];
        if (token.field == TimeField::Literal && token.text == separator &&
            isClockField(tokens[i - 1].field) && isClockField(tokens[i + 1].field))
            token.field = TimeField::Separator;
    }
}

// Expects an hour or minute token, which takeTimeFormat ensures beforehand. The seconds go right
// after the minutes, so "h:mm AP" becomes "h:mm:ss AP"; with an hour alone, minutes are added too,
// and "HH" becomes "HH:mm:ss".
void ensureSeconds(TimeTokens& tokens)
{
    if (indexOf(tokens, TimeField::Second) >= 0)
        return;
    qsizetype at = indexOf(tokens, TimeField::Minute);
    TimeTokens added = {{TimeField::Separator, QStringLiteral(":")},
                        {TimeField::Second, QStringLiteral("ss")}};
    if (at < 0) {
        at = indexOf(tokens, TimeField::Hour);
        added.insert(added.begin(), {{TimeField::Separator, QStringLiteral(":")},
                                     {TimeField::Minute, QStringLiteral("mm")}});
    }
    tokens.insert(tokens.begin() + at + 1, added.begin(), added.end());
}

// Letters left bare would be read back as fields and a bare colon as the separator. Inner quotes
// are doubled, so o'clock is written as 'o''clock'.
QString quotedIfNeeded(const QString& literal)
{
    for (QChar c : literal) {
        if (c.isLetter() || c == u'\'' || c == u':') {
            QString escaped = literal;
            escaped.replace(u'\'', QStringLiteral("''"));
            return u'\'' + escaped + u'\'';
        }
    }
    return literal;
}

QString patternOf(const TimeTokens& tokens)
{
    QString pattern;
    for (const TimeToken& token : tokens) {
        // The colon is written whatever the locale's mark is; the mark itself travels in
        // timeSeparator.
        if (token.field == TimeField::Separator)
            pattern += u':';
        else if (token.field == TimeField::Literal)
            pattern += quotedIfNeeded(token.text);
        else
            pattern += token.text;
    }
    return pattern;
}

void takeTimeFormat(const QLocale& locale, FormatSettings& settings)
{
    TimeTokens tokens = withoutHiddenFields(timeTokens(locale.timeFormat(QLocale::LongFormat)));
    if (indexOf(tokens, TimeField::Hour) < 0)
        tokens = timeTokens(QStringLiteral("HH:mm:ss"));
    // The separator must be found before markSeparators runs, since separatorOf recognises a mark
    // only while it is still a Literal.
    settings.timeSeparator = separatorOf(tokens);
    markSeparators(tokens, settings.timeSeparator);
    ensureSeconds(tokens);
    settings.longTimeFormat = patternOf(tokens);

    const qsizetype amPm = indexOf(tokens, TimeField::AmPm);
    // The marker decides the clock, not the case of the hour letter, because fieldOf treats h and
    // H alike.
    settings.twelveHour = amPm >= 0;
    const bool lower = amPm >= 0 && tokens[amPm].text[0].isLower();
    settings.timeAMString = lower ? locale.amText().toLower() : locale.amText().toUpper();
    settings.timePMString = lower ? locale.pmText().toLower() : locale.pmText().toUpper();
}

// ---- Numbers ----

QString withDecimalSeparator(const QString& fixed, const FormatSettings& settings)
{
    // QString::number writes a point regardless of locale, so that is the character to replace.
    // There is none when no decimals were asked for.
    const qsizetype point = fixed.indexOf(u'.');
    if (point < 0)
        return fixed;
    return fixed.left(point) + settings.decimalSeparator + fixed.mid(point + 1);
}

QString grouped(const QString& digits, const QString& separator)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three: 1234567
        // is split before indexes 1 and 4, giving 1,234,567. The test on i keeps one from leading
        // the number.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

bool hasNonZeroDigit(const QString& text)
{
    for (QChar c : text) {
        if (c.isDigit() && c != u'0')
            return true;
    }
    return false;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    FormatSettings settings;
    settings.decimalSeparator = locale.decimalPoint();
    settings.thousandSeparator = locale.groupSeparator();
    takeTimeFormat(locale, settings);
    return settings;
}

const FormatSettings& FormatSettings::userDefault()
{
    // Initialisation of a local static is thread-safe, so simultaneous first calls share one
    // construction.
    static const FormatSettings settings = fromLocale(QLocale::system());
    return settings;
}

namespace
{

// The text of a time of day (a whole second of the day) in settings'
// long time format.
QString timeOfDayText(long long second, const FormatSettings& settings)
{
    // The second must lie in 0 to 86399; 45296 splits into 12, 34 and 56.
    const int hour = static_cast<int>(second / 3600);
    const int minute = static_cast<int>(second / 60 % 60);
    const int secondOfMinute = static_cast<int>(second % 60);
    // Tokens of a format are read once per format.
    thread_local QString lastFormat;
    thread_local TimeTokens lastTokens;
    // Tokens depend on the format alone, so comparing it suffices; separator and AM/PM texts are
    // taken from settings on each call.
    if (lastTokens.empty() || lastFormat != settings.longTimeFormat) {
        lastTokens = timeTokens(settings.longTimeFormat);
        lastFormat = settings.longTimeFormat;
    }
    QString text;
    for (const TimeToken& token : lastTokens) {
        switch (token.field) {
        case TimeField::Hour:
            text += hourText(hour, token.text, settings);
            break;
        case TimeField::Minute:
            text += twoDigits(minute);
            break;
        case TimeField::Second:
            text += twoDigits(secondOfMinute);
            break;
        case TimeField::AmPm:
            // The hour is still on the 24-hour scale here, since hourText converts only its own
            // copy.
            text += hour < 12 ? settings.timeAMString : settings.timePMString;
            break;
        case TimeField::Separator:
            text += settings.timeSeparator;
            break;
        case TimeField::Literal:
            text += token.text;
            break;
        case TimeField::Hidden:
            break;
        }
    }
    return text;
}

} // namespace

QString formatTimeOfDay(double days, const FormatSettings& settings)
{
    if (!std::isfinite(days) || days < 0)
        days = 0;
    constexpr long long msPerDay = 86400000;
    // Rounding absorbs floating-point error that would otherwise drop a time just under a whole
    // second back to the previous one. 25 hours leave a fraction of 1/24, or 3600000 ms.
    long long ms = std::llround((days - std::floor(days)) * msPerDay);
    // A fraction within half a millisecond of a full day rounds up to 86400000, which would show
    // as hour 24; it wraps to midnight.
    if (ms >= msPerDay)
        ms = 0;
    // Progress texts show the same second many times over, each download
    // from its start: the last text made is handed out again.
    struct Made {
        // No real time yields -1, so the first call on a thread builds its text.
        long long second = -1;
        FormatSettings settings;
        QString text;
    };
    thread_local Made last;
    const long long second = ms / 1000;
    // All the settings are compared, because the text also depends on the separator, the markers
    // and the clock.
    if (second != last.second || !(settings == last.settings)) {
        last.text = timeOfDayText(second, settings);
        last.second = second;
        last.settings = settings;
    }
    return last.text;
}

QString formatFixed(double value, int decimals, const FormatSettings& settings)
{
    return withDecimalSeparator(QString::number(value, 'f', std::max(decimals, 0)), settings);
}

QString formatNumber(double value, int decimals, const FormatSettings& settings)
{
    // The sign is left off so that grouped sees digits only; with it, -123456 would become
    // -,123,456.
    const QString fixed = QString::number(std::fabs(value), 'f', std::max(decimals, 0));
    const qsizetype point = fixed.indexOf(u'.');
    const QString integerPart = point < 0 ? fixed : fixed.left(point);
    QString text = grouped(integerPart, settings.thousandSeparator);
    if (point >= 0)
        text += settings.decimalSeparator + fixed.mid(point + 1);
    // The sign depends on the rounded digits: -0.004 with two decimals is "0.00" and gets none,
    // while -1234.5 becomes -1,234.50 with the default separators.
    const bool negative = value < 0 && hasNonZeroDigit(fixed);
    return negative ? u'-' + text : text;
}

} // namespace korva::platform
