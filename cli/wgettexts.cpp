#include "wgettexts.h"

#include "outsidetext.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace korva::cli
{

namespace
{

// The 1024-based unit letters of sizes and rates.
constexpr char unitLetters[] = {'K', 'M', 'G', 'T', 'P', 'E'};

// Digits after the point for a figure shown with three significant digits.
int decimalsFor(double value)
{
    return value >= 99.95 ? 0 : value >= 9.995 ? 1 : 2;
}

// value scaled down by 1024 while it is 1024 or more; the steps taken.
int scaleDown(double& value)
{
    int steps = 0;
    while (value >= 1024 && steps < int(sizeof unitLetters)) {
        value /= 1024;
        ++steps;
    }
    return steps;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Bytes as the bar shows them: "0", "999", "292.97K", "1.43M", "1023.5K".
QString barSize(quint64 bytes)
{
    double value = double(bytes);
    const int steps = scaleDown(value);
    if (steps == 0)
        return QString::number(bytes);
    return fixed(value, value < 1000 ? 2 : 1) + QLatin1Char(unitLetters[steps - 1]);
}

// Where the first CR LF in text at from or after it begins; -1 for none. A
// search for the LF alone, which is quicker than one for both.
qsizetype lineEndIn(QStringView text, qsizetype from)
{
    for (qsizetype lf = text.indexOf(QLatin1Char('\n'), from); lf >= 0;
         lf = text.indexOf(QLatin1Char('\n'), lf + 1)) {
        if (lf > from && text[lf - 1] == QLatin1Char('\r'))
            return lf - 1;
    }
    return -1;
}

// text without the blanks HTTP allows around a value (blanks, tabs, and the
// line ends and form feeds the C library counts as blanks): other white space,
// such as U+0085, belongs to the value, as wget keeps it.
QStringView asciiTrimmed(QStringView text)
{
    const auto blank = [](QChar c) {
        return c == u' ' || (c.unicode() >= u'\t' && c.unicode() <= u'\r');
    };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// The scheme of url as QUrl reads it, in lower case: what comes before the
// first ':' when it is a scheme's letters, digits, '+', '-' and '.' after a
// letter; empty otherwise. Without parsing the whole address.
QString schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QStringView scheme = QStringView(url).left(colon);
    const auto isSchemeChar = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'+' || c == u'-' || c == u'.';
    };
    const bool letterFirst =
        (scheme[0] >= u'a' && scheme[0] <= u'z') || (scheme[0] >= u'A' && scheme[0] <= u'Z');
    if (!letterFirst || !std::all_of(scheme.begin(), scheme.end(), isSchemeChar))
        return {};
    return scheme.toString().toLower();
}

} // namespace

QString timestampText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString humanSize(quint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes);
    // Each step is taken while the next unit would still show 1024 or more,
    // so 1048575 bytes are "1024K", as ls -lh shows them.
    quint64 whole = bytes;
    int step = 0;
    while (whole / 1024 >= 1024 && step < int(sizeof unitLetters) - 1) {
        whole /= 1024;
        ++step;
    }
    const double value = double(whole) / 1024.0;
    return fixed(value, value < 10 ? 1 : 0) + QLatin1Char(unitLetters[step]);
}

QString sizeWithHuman(quint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes);
    return QString::number(bytes) + QStringLiteral(" (") + humanSize(bytes) + QLatin1Char(')');
}

QString rateText(double bytesPerSecond, bool longUnits)
{
    static const char* const longNames[] = {"B/s", "KB/s", "MB/s", "GB/s"};
    static const char shortNames[] = {' ', 'K', 'M', 'G'};
    double value = qMax(0.0, bytesPerSecond);
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const QString figure = fixed(value, decimalsFor(value));
    if (longUnits)
        return figure + QLatin1Char(' ') + QLatin1String(longNames[unit]);
    return figure + QLatin1Char(shortNames[unit]);
}

QString spanText(double seconds, bool wholeSeconds)
{
    seconds = qMax(0.0, seconds);
    if (seconds < 100) {
        if (wholeSeconds)
            return QString::number(qint64(std::llround(seconds))) + QLatin1Char('s');
        // Three significant digits, three decimals at most, trailing zeros
        // dropped: "0.001s", "1.5s", "12.3s", "0s".
        const int decimals = seconds < 1 ? 3 : seconds < 10 ? 2 : 1;
        QString text = fixed(seconds, decimals);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text + QLatin1Char('s');
    }
    const auto whole = qint64(seconds);
    if (whole < 100 * 60)
        return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
    if (whole < 48 * 3600)
        return QStringLiteral("%1h %2m").arg(whole / 3600).arg(whole / 60 % 60);
    if (whole < 100 * 86400)
        return QStringLiteral("%1d %2h").arg(whole / 86400).arg(whole / 3600 % 24);
    return QString::number(whole / 86400) + QLatin1Char('d');
}

QString quotedName(const QString& name)
{
    return quotedText(name);
}

QString cannotWriteLine(const QString& name, const QString& reason)
{
    return QStringLiteral("Cannot write to ") + quotedName(name) + QStringLiteral(" (") + reason +
           QStringLiteral(").");
}

QString lengthLine(bool known, quint64 total, quint64 start, const QString& type)
{
    QString line = QStringLiteral("Length: ");
    if (!known) {
        line += QStringLiteral("unspecified");
    } else {
        line += sizeWithHuman(total);
        if (start > 0 && start <= total)
            line +=
                QStringLiteral(", ") + sizeWithHuman(total - start) + QStringLiteral(" remaining");
    }
    if (!type.isEmpty())
        line += QStringLiteral(" [") + type + QLatin1Char(']');
    return line;
}

namespace
{

// "[12/12]" or "[5000]".
QString countText(quint64 bytes, bool known, quint64 total)
{
    return QLatin1Char('[') + QString::number(bytes) +
           (known ? QLatin1Char('/') + QString::number(total) : QString()) + QLatin1Char(']');
}

} // namespace

QString savedLine(const QDateTime& time, double bytesPerSecond, const QString& name, quint64 bytes,
                  bool known, quint64 total)
{
    return timestampText(time) + QStringLiteral(" (") + rateText(bytesPerSecond, true) +
           QStringLiteral(") - ") + quotedName(name) + QStringLiteral(" saved ") +
           countText(bytes, known, total);
}

QString nonVerboseSavedLine(const QDateTime& time, const QString& url, quint64 bytes, bool known,
                            quint64 total, const QString& name)
{
    const bool ftp = schemeOf(url).startsWith(QStringLiteral("ftp"));
    return timestampText(time) + QStringLiteral(" URL:") + (ftp ? QStringLiteral(" ") : QString()) +
           escapedAddress(url) + QLatin1Char(' ') + countText(bytes, known, total) +
           QStringLiteral(" -> \"") + escapedText(name) + QStringLiteral("\" [1]");
}

QString errorStatusLine(const QDateTime& time, int status, const QString& reason)
{
    return timestampText(time) + QStringLiteral(" ERROR ") + QString::number(status) +
           QStringLiteral(": ") + escapedText(reason) + QLatin1Char('.');
}

QString brokenOffText(quint64 done, bool known, quint64 total, const QString& reason)
{
    if (reason.isEmpty())
        return QStringLiteral("Connection closed at byte ") + QString::number(done) +
               QStringLiteral(". ");
    if (!known)
        return QStringLiteral("Read error at byte ") + QString::number(done) +
               QStringLiteral(" (") + reason + QStringLiteral(").");
    return QStringLiteral("Read error at byte ") + QString::number(done) + QLatin1Char('/') +
           QString::number(total) + QStringLiteral(" (") + reason + QStringLiteral("). ");
}

QString statusOfLine(const QString& statusLine)
{
    // "HTTP/1.1 404 Not Found": what follows the protocol word.
    if (!statusLine.startsWith(QStringLiteral("HTTP/")))
        return {};
    const qsizetype blank = statusLine.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : asciiTrimmed(QStringView(statusLine).mid(blank + 1)).toString();
}

QString headerValue(const QString& head, const QString& name)
{
    // Line by line in place, after the status line.
    qsizetype start = lineEndIn(head, 0);
    while (start >= 0) {
        start += 2;
        const qsizetype end = lineEndIn(head, start);
        const QStringView line = QStringView(head).mid(start, end < 0 ? -1 : end - start);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            // Names of another length cannot match, whatever their case.
            const QStringView lineName = asciiTrimmed(line.left(colon));
            if (lineName.size() == name.size() && lineName.compare(name, Qt::CaseInsensitive) == 0)
                return asciiTrimmed(line.mid(colon + 1)).toString();
        }
        start = end;
    }
    return {};
}

QString firstLine(const QString& head)
{
    return head.left(lineEndIn(head, 0));
}

int defaultPort(const QString& scheme)
{
    if (scheme == QStringLiteral("https"))
        return 443;
    if (scheme == QStringLiteral("ftp"))
        return 21;
    return 80;
}

QString connectionHost(const QString& url)
{
    const QUrl address(url);
    QString host = address.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(address.port(defaultPort(address.scheme())));
}

QString barLine(const QString& name, quint64 done, quint64 total, double bytesPerSecond,
                double secondsLeft, bool finished, double elapsed, int width)
{
    // Fixed fields: name 20, percentage 4, brackets 2, size 8, rate 10,
    // time 15; the bar takes the rest of the line but one column.
    constexpr int fixedColumns = 20 + 4 + 2 + 8 + 10 + 15;
    const int barWidth = qMax(10, width - 1 - fixedColumns);
    QString line = name.left(19).leftJustified(20);
    QString bar(barWidth, QLatin1Char(' '));
    if (total > 0) {
        const quint64 percent = qMin<quint64>(100, done * 100 / total);
        line += QString::number(percent).rightJustified(3) + QLatin1Char('%');
        const auto filled = int(qMin<quint64>(barWidth, done * quint64(barWidth) / total));
        for (int i = 0; i < filled; ++i)
            bar[i] = QLatin1Char('=');
        if (filled > 0)
            bar[filled - 1] = QLatin1Char('>');
        if (filled == barWidth && finished)
            bar[barWidth - 1] = QLatin1Char('>');
    } else {
        // No length: a short marker moves with the bytes.
        line += QStringLiteral("    ");
        const int at = int((done / 16384) % quint64(qMax(1, barWidth - 3)));
        bar.replace(at, 3, QStringLiteral("<=>"));
    }
    line += QLatin1Char('[') + bar + QLatin1Char(']');
    line += barSize(done).rightJustified(8);
    const QString rate = bytesPerSecond < 0 ? QStringLiteral("--.-KB/s")
                                            : rateText(bytesPerSecond, true).remove(' ');
    line += QStringLiteral("  ") + rate.rightJustified(8);
    QString tail;
    if (finished)
        tail = QStringLiteral("in ") + spanText(elapsed, false);
    else if (secondsLeft >= 0)
        tail = QStringLiteral("eta ") + spanText(secondsLeft, true);
    line += (QStringLiteral("    ") + tail).leftJustified(15);
    return line;
}

} // namespace korva::cli
