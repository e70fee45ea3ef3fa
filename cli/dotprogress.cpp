/*
 * Builds the text of a dotted progress report piece by piece and returns it for the caller to
 * print. The constructor prepares the part a continued file already had, advance adds dots and
 * closes lines as they fill, and finish pads and closes the last line. The count of dots from the
 * file's start drives both the line labels and the figures. The time and byte count of the last
 * closed line are carried along to give the next line's rate.
 */
#include "dotprogress.h"

#include "wgettexts.h"

#include <utility>

namespace korva::cli
{

DotStyle DotStyle::named(const QString& name)
{
    if (name == QStringLiteral("binary"))
        return {8192, 16, 48};
    if (name == QStringLiteral("mega"))
        return {65536, 8, 48};
    if (name == QStringLiteral("giga"))
        return {1048576, 8, 32};
    return {};
}

// dotsShown_ starts at the last full line before start. Its initialiser calls lineBytes(), so
// style_ must stay declared before it.
DotProgress::DotProgress(DotStyle style, quint64 start, quint64 total, double now)
    : style_(style), start_(start), total_(total),
      dotsShown_((start / lineBytes()) * quint64(style.dotsPerLine)), lineBytesAt_(start),
      lineTime_(now), startTime_(now)
{
    const quint64 skipped = (start / lineBytes()) * lineBytes();
    if (skipped > 0)
        pending_ = QStringLiteral("        [ skipping %1K ]\n").arg(skipped / 1024);
    // The kilobytes of the file's last line that are already there.
    pending_ += lineStart();
    // With the default style and 103K present, 100K is skipped, the line is labelled 100K and
    // three commas follow. Less than a line remains, so commas cannot fill one.
    const quint64 had = start / style_.dotBytes;
    while (dotsShown_ < had)
        pending_ += oneDot(QLatin1Char(','));
}

QString DotProgress::lineStart()
{
    lineOpen_ = true;
    dotsInLine_ = 0;
    return QString::number(dotsShown_ * style_.dotBytes / 1024).rightJustified(6) +
           QLatin1Char('K');
}

QString DotProgress::oneDot(QChar dot)
{
    QString text;
    if (!lineOpen_)
        text += lineStart();
    // The blank comes before a cluster's first dot, so this test must precede the increment.
    if (dotsInLine_ % style_.dotsPerCluster == 0)
        text += QLatin1Char(' ');
    text += dot;
    ++dotsInLine_;
    ++dotsShown_;
    return text;
}

QString DotProgress::lineEnd(quint64 done, double now, bool last)
{
    QString text;
    if (total_ > 0)
        text += QString::number(qMin<quint64>(100, done * 100 / total_)).rightJustified(3) +
                QLatin1Char('%');
    // The line's rate; lines filled by one block of data share the rate so far.
    double span = now - lineTime_;
    // The counts are unsigned, so the comparison keeps a smaller done from wrapping round.
    quint64 lineDone = done > lineBytesAt_ ? done - lineBytesAt_ : 0;
    // If one call takes a new file from 0 to 150K, the second and third lines have no time span of
    // their own and use 100K and 150K over the whole time.
    if (span <= 0 && lineDone > 0) {
        span = now - startTime_;
        lineDone = done > start_ ? done - start_ : 0;
    }
    const double rate = span > 0 ? double(lineDone) / span : 0;
    text += QLatin1Char(' ') + rateText(rate, false).rightJustified(5);
    if (last) {
        text += QLatin1Char('=') + spanText(now - startTime_, false);
    } else if (total_ > 0) {
        const double overall = now > startTime_ ? double(done) / (now - startTime_) : 0;
        const double left = overall > 0 ? double(total_ - qMin(done, total_)) / overall : 0;
        text += QLatin1Char(' ') + spanText(left, true);
    }
    // Moved on only after the figures above have used the old values.
    lineTime_ = now;
    lineBytesAt_ = done;
    return text + QLatin1Char('\n');
}

QString DotProgress::advance(quint64 done, double now)
{
    // The prepared text goes out once, with the first call, even if no dot is due yet.
    QString text = std::exchange(pending_, QString());
    while (dotsShown_ < done / style_.dotBytes) {
        text += oneDot(QLatin1Char('.'));
        if (dotsInLine_ == style_.dotsPerLine) {
            // The figures are those of the line's end, however far done is.
            text += lineEnd(dotsShown_ * style_.dotBytes, now, false);
            lineOpen_ = false;
        }
    }
    return text;
}

QString DotProgress::finish(quint64 done, double now)
{
    QString text = advance(done, now);
    if (!lineOpen_)
        text += lineStart();
    // The missing dots and cluster blanks are blanks, so the figures line up.
    for (int i = dotsInLine_; i < style_.dotsPerLine; ++i)
        text += i % style_.dotsPerCluster == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
    return text + lineEnd(done, now, true);
}

} // namespace korva::cli
