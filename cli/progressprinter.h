// What korvalink-get tells the user while it works. On a terminal: one line
// per running transfer, redrawn at most ten times a second. Elsewhere: one line
// when a transfer starts and one when it ends. Errors always go out at once.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <cstdio>

namespace korva::cli
{

struct TransferFigures {
    QString name;
    quint64 done = 0;
    quint64 total = 0;
    QString speed;
    QString remaining;
};

class ProgressPrinter
{
public:
    ProgressPrinter(std::FILE* out, bool terminal, bool quiet);

    void started(const QString& url, const QString& path);
    void ended(const QString& url, const QString& path, bool ok, quint64 bytes);
    void error(const QString& url, const QString& text);
    // A line of its own, unless quiet.
    void notice(const QString& text);
    // Redraws the running transfers' lines when the last redraw is at least
    // 100 ms old (or force is set).
    void show(const QList<TransferFigures>& running, bool force = false);

    // One line of figures: name, percentage, size, speed, remaining time.
    static QString figuresLine(const TransferFigures& f);

private:
    void clearDrawn();
    void write(const QString& text);

    std::FILE* out_;
    bool terminal_;
    bool quiet_;
    int drawnLines_ = 0;
    QElapsedTimer sinceDraw_;
};

} // namespace korva::cli
