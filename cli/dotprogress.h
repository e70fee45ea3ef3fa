// wget's dotted progress for output that is not a terminal: one dot per
// kilobyte, ten to a cluster, fifty to a line; each full line ends with the
// percentage, the line's rate and the time left; the last line ends with the
// rate and "=" the whole time taken. A continued file shows the part it had
// as "[ skipping 100K ]" and commas.
#pragma once

#include <QString>
#include <QtGlobal>

namespace korva::cli
{

// How much a dot stands for and how the dots are grouped: wget's styles
// "default" (1K, 10 a cluster, 50 a line), "binary" (8K, 16, 48), "mega"
// (64K, 8, 48) and "giga" (1M, 8, 32).
struct DotStyle {
    quint64 dotBytes = 1024;
    int dotsPerCluster = 10;
    int dotsPerLine = 50;

    // The style of a --progress=dot:NAME name; the default one for any other.
    static DotStyle named(const QString& name);
};

class DotProgress
{
public:
    // start: bytes the file had before this transfer; total: the file's
    // whole length, 0 when unknown. now: seconds on any steady clock.
    DotProgress(DotStyle style, quint64 start, quint64 total, double now);

    // The text to print when the file has reached done bytes at now.
    QString advance(quint64 done, double now);
    // The text that ends the report once the file has done bytes.
    QString finish(quint64 done, double now);

private:
    quint64 lineBytes() const
    {
        return style_.dotBytes * quint64(style_.dotsPerLine);
    }

    // The start of a line: "   100K", and the commas of skipped kilobytes.
    QString lineStart();
    QString oneDot(QChar dot);
    // " 17%  391M 0s" at the end of a full line.
    QString lineEnd(quint64 done, double now, bool last);

    DotStyle style_;
    quint64 start_ = 0;       // what the file had before the transfer
    quint64 total_ = 0;       // the file's length, 0 when unknown
    quint64 dotsShown_ = 0;   // dots (and commas) printed, counted from the file's start
    int dotsInLine_ = 0;      // dots on the current line
    bool lineOpen_ = false;   // the current line's start has been printed
    quint64 lineBytesAt_ = 0; // file bytes when the current line started
    double lineTime_ = 0;     // when the current line started
    double startTime_ = 0;    // when the transfer started
    QString pending_;         // text made before the first advance (the skip line)
};

} // namespace korva::cli
