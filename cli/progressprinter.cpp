#include "progressprinter.h"

#include "sizetext.h"

namespace korva::cli
{

namespace
{
constexpr qint64 redrawIntervalMs = 100;
}

ProgressPrinter::ProgressPrinter(std::FILE* out, bool terminal, bool quiet)
    : out_(out), terminal_(terminal), quiet_(quiet)
{
}

void ProgressPrinter::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out_);
    std::fflush(out_);
}

void ProgressPrinter::clearDrawn()
{
    if (drawnLines_ > 0)
        write(QStringLiteral("\x1b[%1A\x1b[J").arg(drawnLines_));
    drawnLines_ = 0;
}

void ProgressPrinter::started(const QString& url, const QString& path)
{
    if (quiet_ || terminal_)
        return;
    if (path.isEmpty())
        write(QStringLiteral("started %1\n").arg(url));
    else
        write(QStringLiteral("started %1 -> %2\n").arg(url, path));
}

void ProgressPrinter::ended(const QString& url, const QString& path, bool ok, quint64 bytes)
{
    if (quiet_ || !ok)
        return;
    clearDrawn();
    // One substitution pass: a "%1" in an address or a name stays as it is.
    write(QStringLiteral("saved %1 -> %2 (%3 bytes)\n").arg(url, path, QString::number(bytes)));
}

void ProgressPrinter::notice(const QString& text)
{
    if (quiet_)
        return;
    clearDrawn();
    write(text + QLatin1Char('\n'));
}

void ProgressPrinter::error(const QString& url, const QString& text)
{
    clearDrawn();
    write(QStringLiteral("korvalink-get: %1: %2\n").arg(url, text));
}

QString ProgressPrinter::figuresLine(const TransferFigures& f)
{
    const QString percent =
        f.total > 0 ? QStringLiteral("%1%").arg(qMin<quint64>(100, f.done * 100 / f.total), 3)
                    : QStringLiteral("  ?%");
    // Padded pieces joined, never substituted into each other: a name may hold
    // "%1".
    return f.name.left(40).leftJustified(40) + QLatin1Char(' ') + percent + QLatin1Char(' ') +
           SizeToText(double(f.done)).rightJustified(14) + QLatin1Char(' ') +
           f.speed.rightJustified(16) + QLatin1Char(' ') + f.remaining.rightJustified(10);
}

void ProgressPrinter::show(const QList<TransferFigures>& running, bool force)
{
    if (quiet_ || !terminal_)
        return;
    if (!force && sinceDraw_.isValid() && sinceDraw_.elapsed() < redrawIntervalMs)
        return;
    sinceDraw_.start();
    QString block;
    for (const TransferFigures& f : running)
        block += figuresLine(f) + '\n';
    clearDrawn();
    write(block);
    drawnLines_ = static_cast<int>(running.size());
}

} // namespace korva::cli
