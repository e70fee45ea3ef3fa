/*
 * Turns the events of each transfer into report text on one stdio stream and keeps the redrawn
 * bars below that text. begin() or saving() enters a transfer in shown_ under its key, data()
 * moves its count on, and the method that ends it takes the entry out. A message first wipes the
 * bars with clearDrawn(), then goes out through write(); a forced redraw() puts the bars of the
 * remaining transfers back. The host and persistence of the last answer are shared by all
 * transfers and choose between the words for connecting and for reusing a connection. Verbosity
 * and progress kind are separate settings, so a quiet run can still show a bar.
 */
#include "progressprinter.h"

#include "hiddensecrets.h"
#include "outsidetext.h"
#include "wgettexts.h"

#include <QStringList>

namespace korva::cli
{

namespace
{

// The least time between two unforced redraws; data() may come far more often than a terminal
// needs new bars.
constexpr qint64 redrawIntervalMs = 100;

// The header block indented by two blanks a line, as -S shows it, each line
// escaped.
QString indentedHeaders(const QString& block)
{
    // Skipping empty parts drops the blank line that ends a header block, which would otherwise
    // show as a line of two blanks.
    QString text;
    for (const QString& line : block.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        text += QStringLiteral("  ") + escapedText(line) + QLatin1Char('\n');
    return text;
}

// A header block with LF line ends, as -d shows it, each line escaped.
QString plainBlock(const QString& block)
{
    // Empty parts are kept here, so each CR LF becomes one LF. "A\r\n\r\n" splits into "A", "" and
    // "", which gives "A\n\n\n"; chopping the last LF leaves "A\n\n", the head with its blank
    // line. An empty block ends up empty.
    QString text;
    for (const QString& line : block.split(QStringLiteral("\r\n")))
        text += escapedText(line) + QLatin1Char('\n');
    text.chop(1);
    return text;
}

// "404 Not Found", escaped; a status without a reason phrase keeps the blank
// before it, as wget prints "404 ".
QString statusWithReason(const QString& status)
{
    return escapedText(status) + (status.contains(u' ') ? QString() : QStringLiteral(" "));
}

// Whether an answer's head leaves its connection open: HTTP/1.1 and later
// unless it says "Connection: close", HTTP/1.0 only with "keep-alive".
bool leavesConnectionOpen(const QString& head)
{
    // An empty head, or one that does not come from HTTP, counts as closed, so the next answer is
    // reported as a new connection.
    if (!head.startsWith(QStringLiteral("HTTP/")))
        return false;
    const QString connection = headerValue(head, QStringLiteral("Connection")).toLower();
    // A body that only the close delimits: the connection goes with it,
    // read or not.
    const QString status = head.section(QLatin1Char(' '), 1, 1);
    // These statuses carry no body, so a missing length says nothing about the connection.
    // "HTTP/1.1 304 Not Modified" without Content-Length still counts as open, while "HTTP/1.1 200
    // OK" with neither a length nor chunked coding does not, even without "Connection: close".
    const bool bodyless = status.startsWith(QLatin1Char('1')) || status == QStringLiteral("204") ||
                          status == QStringLiteral("304");
    if (!bodyless && headerValue(head, QStringLiteral("Content-Length")).isEmpty() &&
        !headerValue(head, QStringLiteral("Transfer-Encoding"))
             .contains(QStringLiteral("chunked"), Qt::CaseInsensitive))
        return false;
    if (head.startsWith(QStringLiteral("HTTP/1.0")))
        return connection.contains(QStringLiteral("keep-alive"));
    return !connection.contains(QStringLiteral("close"));
}

// The part of url that names its server ("http://h:1" of "http://h:1/f"),
// which alone decides where a request connects; empty without "://".
QStringView serverPart(QStringView url)
{
    const qsizetype slashes = url.indexOf(QLatin1String("://"));
    if (slashes < 0)
        return {};
    qsizetype end = slashes + 3;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    return url.left(end);
}

// The words that end a failed try's report, and the blank line after them.
QString tryEndText(TryEnd end)
{
    switch (end) {
    case TryEnd::Retrying:
        return QStringLiteral("Retrying.\n\n");
    case TryEnd::GivingUp:
        return QStringLiteral("Giving up.\n\n");
    case TryEnd::Final:
        // A final failure gets no closing words; write() drops the empty text when nothing else
        // goes with it.
        break;
    }
    return {};
}

} // namespace

// When several verbosity flags are set, quiet wins over debug and debug over verbose. The progress
// type is split at its first colon: "bar:force:x" gives type "bar" and style "force:x". Every type
// but "dot", an empty one included, asks for a bar. The width is not set here and keeps its
// default.
PrinterSettings PrinterSettings::from(bool quiet, bool verbose, bool debug, bool serverResponse,
                                      const QString& progressType, bool showProgress, bool terminal,
                                      int jobs)
{
    PrinterSettings s;
    s.verbosity = quiet     ? Verbosity::Quiet
                  : debug   ? Verbosity::Debug
                  : verbose ? Verbosity::Verbose
                            : Verbosity::NoVerbose;
    s.serverResponse = serverResponse;
    const QString type = progressType.section(QLatin1Char(':'), 0, 0);
    const QString style = progressType.section(QLatin1Char(':'), 1);
    // A bar needs a terminal unless forced; elsewhere the bar gives way to dots.
    const bool bar = type != QStringLiteral("dot") &&
                     (terminal || style.split(QLatin1Char(':')).contains(QStringLiteral("force")));
    s.progress = bar ? ProgressKind::Bar : ProgressKind::Dots;
    if (type == QStringLiteral("dot"))
        s.dots = DotStyle::named(style);
    // Dots of several transfers at once would mix into nonsense.
    if (s.progress == ProgressKind::Dots && jobs > 1)
        s.progress = ProgressKind::None;
    // The comparison relies on the order of Verbosity, from Quiet up to Debug, as verbose() does.
    // showProgress brings progress back under -q and -nv, but not the dots that several jobs have
    // just turned off.
    const bool shows = s.verbosity >= Verbosity::Verbose || showProgress;
    if (!shows)
        s.progress = ProgressKind::None;
    return s;
}

ProgressPrinter::ProgressPrinter(std::FILE* out, const PrinterSettings& settings)
    : out_(out), settings_(settings)
{
    // Started once and never restarted: the spans of the transfers and the wall clock time in
    // summary() are measured on this clock.
    clock_.start();
}

bool ProgressPrinter::verbose() const
{
    return settings_.verbosity >= Verbosity::Verbose;
}

double ProgressPrinter::seconds() const
{
    return double(clock_.nsecsElapsed()) / 1e9;
}

void ProgressPrinter::write(const QString& text)
{
    if (text.isEmpty())
        return;
    // The text goes out by its length and not as a format, so a "%" in an address prints as it is.
    // The flush matters because dots and the final bar's lead-in may not end a line, and a reader
    // should see them at once.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out_);
    std::fflush(out_);
}

void ProgressPrinter::clearDrawn()
{
    // Moves the cursor up over the bars and erases from there to the end of the screen; three bars
    // give "\x1b[3A\x1b[J". This works only while the cursor stands right below the bars, so it
    // must run before other text is written. Without bars nothing is sent, since terminals
    // commonly take a count of 0 as 1. The count is reset, so a second call does nothing.
    if (drawnLines_ > 0)
        write(QStringLiteral("\x1b[%1A\x1b[J").arg(drawnLines_));
    drawnLines_ = 0;
}

void ProgressPrinter::debugBanner()
{
    if (settings_.verbosity == Verbosity::Debug)
        write(QStringLiteral("DEBUG output created by korvalink-get 0.1.0 on linux-gnu.\n\n"));
}

bool ProgressPrinter::showsSaving() const
{
    return settings_.verbosity != Verbosity::Quiet || settings_.progress != ProgressKind::None;
}

void ProgressPrinter::begin(const void* key, const QString& url, const QString& ftpName,
                            int tryNumber)
{
    // The entry is made under every verbosity. One that exists already keeps its other fields, as
    // when redirected() comes back here with the same key.
    shown_[key].url = url;
    if (!verbose())
        return;
    clearDrawn();
    // One pass of joins: a "%1" in an address stays as it is.
    QString text =
        QStringLiteral("--") + timestampText(QDateTime::currentDateTime()) + QStringLiteral("--  ");
    // The number is padded to two places: try 2 shows as "(try: 2)" and try 12 as "(try:12)".
    if (tryNumber > 1)
        text += QStringLiteral("(try:") + QString::number(tryNumber).rightJustified(2) +
                QStringLiteral(")  ");
    text += shownAddress(url) + QLatin1Char('\n');
    if (!ftpName.isEmpty())
        text += QStringLiteral("           => ") + quotedName(ftpName) + QLatin1Char('\n');
    write(text);
}

QString ProgressPrinter::hostFor(const QString& url)
{
    // Most addresses of a run go to one server: its text is made once.
    const QStringView server = serverPart(url);
    // An address without a server part must not reach the comparison: hostKey_ starts out empty,
    // so it would match and return an empty host.
    if (server.isEmpty())
        return connectionHost(url);
    if (server != hostKey_) {
        hostKey_ = server.toString();
        hostText_ = connectionHost(url);
    }
    return hostText_;
}

void ProgressPrinter::responded(const void*, const ResponseReport& response)
{
    QString text;
    // Only the verbose report says where it connected and whether a
    // connection is reused: libcurl keeps an open connection for the next
    // request to the same place.
    if (verbose()) {
        const QString host = hostFor(response.url);
        // Both must hold: the last answer left its connection open and it came from the same host.
        // After an answer from h with a Content-Length and no "close", the next one from h is
        // reported as reusing the connection; one from another host is reported as connecting. The
        // two fields are replaced only after the test, as it is about the previous answer.
        if (lastPersistent_ && lastHost_ == host)
            text +=
                QStringLiteral("Reusing existing connection to ") + host + QStringLiteral(".\n");
        else
            text += QStringLiteral("Connecting to ") + host + QStringLiteral("... connected.\n");
        lastHost_ = host;
        lastPersistent_ = leavesConnectionOpen(response.headers);
    }
    // maskedHead gets the block while its CR LF ends are still there; plainBlock then splits at
    // them and escapes each line.
    if (settings_.verbosity == Verbosity::Debug && !response.request.isEmpty())
        text += QStringLiteral("\n---request begin---\n") +
                plainBlock(maskedHead(response.request)) + QStringLiteral("---request end---\n");
    // An FTP answer has no status line, so its report ends with the connection line.
    if (!response.statusLine.isEmpty()) {
        if (verbose())
            text += QStringLiteral("HTTP request sent, awaiting response... ");
        if (settings_.verbosity == Verbosity::Debug)
            text += QStringLiteral("\n---response begin---\n") +
                    plainBlock(maskedHead(response.headers)) +
                    QStringLiteral("---response end---\n");
        // With -S the headers take the place of the short status, as the status line is the first
        // of them. The line break ends the "awaiting response... " line, which -nv never printed.
        if (settings_.serverResponse && settings_.verbosity != Verbosity::Quiet)
            text += (verbose() ? QStringLiteral("\n") : QString()) +
                    indentedHeaders(maskedHead(response.headers));
        else if (verbose())
            text += statusWithReason(statusOfLine(response.statusLine)) + QLatin1Char('\n');
    }
    // The bars are not put back here; they return with a later data() or with the next message
    // that forces a redraw.
    clearDrawn();
    write(text);
}

void ProgressPrinter::redirected(const void* key, const QString& location, const QString& url)
{
    // The location is shown as the header gave it, and begin() then prints the address the request
    // really goes to. The key stays the same, so the transfer keeps its entry.
    if (verbose()) {
        clearDrawn();
        write(QStringLiteral("Location: ") + shownAddress(location) +
              QStringLiteral(" [following]\n"));
    }
    begin(key, url);
}

void ProgressPrinter::saving(const void* key, bool known, quint64 total, quint64 start,
                             const QString& type, const QString& path, bool ftp, bool errorBody)
{
    // A reference into the hash: inserting or removing another entry before its last use could
    // leave it dangling.
    Shown& s = shown_[key];
    s.path = path;
    s.known = known;
    s.total = known ? total : 0;
    s.start = start;
    // A resumed file starts at what it already had. With start 400 and total 1000, done begins at
    // 400 and only the other 600 bytes count towards the rate.
    s.done = start;
    s.dataStart = seconds();
    s.saving = true;
    QString text;
    if (verbose()) {
        // FTP shows a length line only when the size is known, and no "Saving to" line, because
        // begin() has already named the file.
        if (ftp)
            text = known ? QStringLiteral("Length: ") + sizeWithHuman(total) +
                               QStringLiteral(" (unauthoritative)\n")
                         : QString();
        else
            text = (errorBody ? QString()
                              : lengthLine(known, total, start, escapedText(type)) + '\n') +
                   QStringLiteral("Saving to: ") +
                   quotedName(path == QStringLiteral("-") ? QStringLiteral("STDOUT") : path) +
                   QLatin1Char('\n');
    }
    // Sets the dots or the bar apart from the text above, also when --show-progress turns them on
    // without the verbose report.
    if (settings_.progress != ProgressKind::None)
        text += QLatin1Char('\n');
    // Made anew for each body, with the start offset and start time set above, so the dots
    // continue from the resumed position.
    if (settings_.progress == ProgressKind::Dots)
        s.dots = std::make_shared<DotProgress>(settings_.dots, start, s.total, s.dataStart);
    clearDrawn();
    write(text);
}

void ProgressPrinter::data(const void* key, quint64 done)
{
    // Looked up with find() so that a late call for an ended transfer does not create an entry.
    // Before saving() there is no start time to measure from, so such calls are dropped too. done
    // is the file's whole size so far, not an increment.
    auto it = shown_.find(key);
    if (it == shown_.end() || !it->saving)
        return;
    it->done = done;
    if (it->dots)
        write(it->dots->advance(done, seconds()));
    else if (settings_.progress == ProgressKind::Bar)
        redraw();
}

double ProgressPrinter::rateOf(const Shown& s) const
{
    const double span = seconds() - s.dataStart;
    // The comparison keeps the unsigned difference from wrapping when done is below start. From
    // 1000 to 5000 bytes in 2 seconds gives 2000 bytes a second; a span of zero gives 0 instead of
    // a division by zero.
    const quint64 bytes = s.done > s.start ? s.done - s.start : 0;
    return span > 0 ? double(bytes) / span : 0;
}

QString ProgressPrinter::barFor(const Shown& s, bool finished) const
{
    const double span = seconds() - s.dataStart;
    // -1 stands for a value that is not known yet: the first half second is too short for a steady
    // rate. A finished bar still works out its rate for the remaining time, but the rate itself is
    // passed on only from half a second.
    const double rate = span >= 0.5 || finished ? rateOf(s) : -1;
    // With 600 of 1000 bytes at 200 a second, 2 seconds are left. qMin keeps the difference from
    // wrapping when more bytes came than were announced.
    const double left = s.known && rate > 0 ? double(s.total - qMin(s.done, s.total)) / rate : -1;
    // The part after the last slash, so "a/b.txt" shows as "b.txt". Escaping also keeps a line
    // break in a name from splitting the bar over two lines, which clearDrawn() would miscount.
    const QString name = escapedText(s.path.section(QLatin1Char('/'), -1));
    return barLine(name, s.done, s.known ? s.total : 0, span >= 0.5 ? rate : -1, left, finished,
                   span, settings_.width);
}

// Returns the closing text without printing it, but with bars it wipes the drawn ones at once. The
// finished bar then becomes ordinary text that later redraws leave alone. The caller should set
// s.done first, since the last dots or bar are made from it. Without dots or a started body the
// result is empty.
QString ProgressPrinter::endProgress(Shown& s)
{
    if (s.dots)
        return s.dots->finish(s.done, seconds()) + QLatin1Char('\n');
    if (settings_.progress == ProgressKind::Bar && s.saving) {
        clearDrawn();
        return barFor(s, true) + QStringLiteral("\n\n");
    }
    return {};
}

void ProgressPrinter::saved(const void* key, const QString& url, const QString& path, quint64 bytes)
{
    // Taking the entry out first keeps the forced redraw at the end from drawing this transfer's
    // bar again.
    Shown s = shown_.take(key);
    s.done = bytes;
    ++savedFiles_;
    // Counts what this run received: a file resumed at 400 and finished at 1000 adds 600. The
    // seconds are added up per transfer, so with transfers running side by side their sum can
    // exceed the wall clock time.
    savedBytes_ += bytes > s.start ? bytes - s.start : 0;
    savedSeconds_ += seconds() - s.dataStart;
    const QString text = endProgress(s) + savedText(s, url, path, bytes);
    clearDrawn();
    write(text);
    redraw(true);
}

QString ProgressPrinter::savedText(const Shown& s, const QString& url, const QString& path,
                                   quint64 bytes) const
{
    if (settings_.verbosity == Verbosity::Quiet)
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    // A leading "./" is dropped for display, so "./a" is reported as "a".
    const QString shownPath = path.startsWith(QStringLiteral("./")) ? path.mid(2) : path;
    if (!verbose())
        return nonVerboseSavedLine(now, maskedAddress(url), bytes, s.known, s.total, shownPath) +
               QLatin1Char('\n');
    // Standard output has no file name to report, so the count stands alone: "[600/1000]" with a
    // known length, "[600]" without.
    if (shownPath == QStringLiteral("-"))
        return timestampText(now) + QStringLiteral(" (") + rateText(rateOf(s), true) +
               QStringLiteral(") - written to stdout [") + QString::number(bytes) +
               (s.known ? QLatin1Char('/') + QString::number(s.total) : QString()) +
               QStringLiteral("]\n\n");
    return savedLine(now, rateOf(s), shownPath, bytes, s.known, s.total) + QStringLiteral("\n\n");
}

void ProgressPrinter::httpError(const void* key, const QString& url, int status,
                                const QString& reason)
{
    // The entry tells whether the error's body was being saved. If so, the verbose report closes
    // its progress first; otherwise the status line follows directly.
    Shown s = shown_.take(key);
    const QString line = errorStatusLine(QDateTime::currentDateTime(), status, reason);
    clearDrawn();
    if (verbose())
        write((s.saving ? endProgress(s) : QString()) + line + QStringLiteral("\n\n"));
    else if (settings_.verbosity == Verbosity::NoVerbose)
        write(shownAddress(url) + QStringLiteral(":\n") + line + QLatin1Char('\n'));
    redraw(true);
}

void ProgressPrinter::statusFailed(const void* key, TryEnd end)
{
    shown_.remove(key);
    if (verbose()) {
        clearDrawn();
        write(tryEndText(end));
    }
    redraw(true);
}

void ProgressPrinter::connectFailed(const void* key, const QString& host, const QString& reason,
                                    TryEnd end)
{
    // The lead is for the verbose report. Under -nv the line begins at "failed: ", without the
    // host.
    failedBeforeAnswer(key, QStringLiteral("Connecting to ") + host + QStringLiteral("... "),
                       QStringLiteral("failed: ") + reason + QStringLiteral(".\n"), end);
}

void ProgressPrinter::headReadFailed(const void* key, const QString& host, const QString& reason,
                                     TryEnd end)
{
    failedBeforeAnswer(
        key,
        QStringLiteral("Connecting to ") + host +
            QStringLiteral("... connected.\nHTTP request sent, awaiting response... "),
        QStringLiteral("Read error (") + reason + QStringLiteral(") in headers.\n"), end);
}

void ProgressPrinter::failedBeforeAnswer(const void* key, const QString& lead,
                                         const QString& failed, TryEnd end)
{
    shown_.remove(key);
    // No usable connection is left, so the next answer must be reported as a new connection even
    // when it comes from the same host.
    lastPersistent_ = false;
    clearDrawn();
    if (verbose())
        write(lead + failed + tryEndText(end));
    else if (settings_.verbosity == Verbosity::NoVerbose)
        write(failed);
    redraw(true);
}

void ProgressPrinter::resolveFailed(const void* key, const QString& hostName)
{
    shown_.remove(key);
    if (settings_.verbosity == Verbosity::Quiet)
        return;
    clearDrawn();
    QString text;
    if (verbose())
        text = QStringLiteral("Resolving ") + escapedText(hostName) + QStringLiteral(" (") +
               escapedText(hostName) + QStringLiteral(")... failed: Name or service not known.\n");
    text += QStringLiteral("korvalink-get: unable to resolve host address ") +
            quotedName(hostName) + QLatin1Char('\n');
    write(text);
    redraw(true);
}

void ProgressPrinter::brokenOff(const void* key, quint64 done, TryEnd end, const QString& reason)
{
    Shown s = shown_.take(key);
    // Takes the larger of the last data() count and the caller's, so the report never falls behind
    // the progress already shown. It is set before endProgress() and rateOf(), which both read it.
    s.done = qMax(s.done, done);
    lastPersistent_ = false;
    if (!verbose())
        return;
    QString text = endProgress(s);
    text += timestampText(QDateTime::currentDateTime()) + QStringLiteral(" (") +
            rateText(rateOf(s), true) + QStringLiteral(") - ") +
            brokenOffText(s.done, s.known, s.total, reason) +
            tryEndText(end == TryEnd::Final ? TryEnd::GivingUp : end);
    clearDrawn();
    write(text);
    redraw(true);
}

void ProgressPrinter::writeFailed(const void* key, const QString& path, const QString& reason)
{
    Shown s = shown_.take(key);
    // The progress ends, then a blank line under -v, as wget leaves them.
    const QString end = verbose() ? endProgress(s) + QLatin1Char('\n') : QString();
    clearDrawn();
    if (settings_.verbosity != Verbosity::Quiet)
        write(end + cannotWriteLine(path, reason) + QLatin1Char('\n'));
    redraw(true);
}

void ProgressPrinter::authenticationFailed(const void* key)
{
    shown_.remove(key);
    if (settings_.verbosity == Verbosity::Quiet)
        return;
    clearDrawn();
    const QString line = QStringLiteral("Username/Password Authentication Failed.\n");
    write(verbose() ? QLatin1Char('\n') + line : line);
    redraw(true);
}

void ProgressPrinter::failed(const void* key, const QString& url, const FailureMessage& message,
                             TryEnd end)
{
    Shown s = shown_.take(key);
    // Even without a message the bars are redrawn, so that the ended transfer's bar disappears
    // when progress is shown under -q.
    if (settings_.verbosity == Verbosity::Quiet) {
        redraw(true);
        return;
    }
    QString text;
    if (verbose() && s.saving)
        text += endProgress(s) + QLatin1Char('\n');
    // For every stage but Reported the connecting line is written here, and Awaiting adds the
    // request's words without a line break, so message.lines continues that line. The host is
    // remembered as the last one, but its connection does not count as reusable.
    if (verbose() && message.stage != FailureStage::Reported) {
        const QString host = hostFor(url);
        text += QStringLiteral("Connecting to ") + host + QStringLiteral("... connected.\n");
        lastHost_ = host;
        lastPersistent_ = false;
        if (message.stage == FailureStage::Awaiting)
            text += QStringLiteral("HTTP request sent, awaiting response... ");
    }
    text += message.lines;
    if (verbose())
        text += tryEndText(end);
    clearDrawn();
    write(text);
    redraw(true);
}

void ProgressPrinter::spiderBanner()
{
    if (verbose())
        write(QStringLiteral("Spider mode enabled. Check if remote file exists.\n"));
}

void ProgressPrinter::spiderAnswer(const void* key, const QString& url, const QString& head)
{
    shown_.remove(key);
    clearDrawn();
    bool known = false;
    // A missing or non-numeric Content-Length leaves known false and length 0, and lengthLine() is
    // told that the length is unknown.
    const quint64 length = headerValue(head, QStringLiteral("Content-Length")).toULongLong(&known);
    const QString status = statusOfLine(firstLine(head));
    if (verbose())
        write(lengthLine(known, length, 0,
                         escapedText(headerValue(head, QStringLiteral("Content-Type")))) +
              QStringLiteral("\nRemote file exists.\n\n"));
    else if (settings_.verbosity == Verbosity::NoVerbose)
        write(timestampText(QDateTime::currentDateTime()) + QStringLiteral(" URL: ") +
              shownAddress(url) + QLatin1Char(' ') + escapedText(status) + QLatin1Char('\n'));
    redraw(true);
}

void ProgressPrinter::spiderMissing(const void* key, const QString& url)
{
    shown_.remove(key);
    if (settings_.verbosity == Verbosity::Quiet)
        return;
    clearDrawn();
    const QString line = QStringLiteral("Remote file does not exist -- broken link!!!\n");
    // -nv names the address first, as for any error.
    write(verbose() ? line + QLatin1Char('\n') : shownAddress(url) + QStringLiteral(":\n") + line);
    redraw(true);
}

void ProgressPrinter::redirectsExceeded(const void* key, const QString& location, int limit)
{
    shown_.remove(key);
    if (settings_.verbosity == Verbosity::Quiet)
        return;
    clearDrawn();
    QString text;
    if (verbose() && !location.isEmpty())
        text = QStringLiteral("Location: ") + shownAddress(location) +
               QStringLiteral(" [following]\n");
    write(text + QString::number(limit) + QStringLiteral(" redirections exceeded.\n"));
    redraw(true);
}

void ProgressPrinter::notModified(const void* key, const QString& path)
{
    shown_.remove(key);
    if (!verbose())
        return;
    clearDrawn();
    write(QStringLiteral("File ") + quotedName(path) +
          QStringLiteral(" not modified on server. Omitting download.\n\n"));
    redraw(true);
}

void ProgressPrinter::keptLocalFile(const void* key, const QString& path, bool ifModifiedSinceSent)
{
    shown_.remove(key);
    if (!verbose())
        return;
    clearDrawn();
    if (ifModifiedSinceSent)
        write(QStringLiteral("Server ignored If-Modified-Since header for file ") +
              quotedName(path) +
              QStringLiteral(".\nYou might want to add --no-if-modified-since option.\n\n"));
    else
        write(QStringLiteral("Server file no newer than local file ") + quotedName(path) +
              QStringLiteral(" -- not retrieving.\n\n"));
    redraw(true);
}

void ProgressPrinter::forget(const void* key)
{
    // The forced redraw removes the transfer's bar at once instead of leaving it until another
    // transfer reports data.
    shown_.remove(key);
    redraw(true);
}

void ProgressPrinter::notice(const QString& text)
{
    if (settings_.verbosity == Verbosity::Quiet)
        return;
    clearDrawn();
    write(text + QLatin1Char('\n'));
    redraw(true);
}

void ProgressPrinter::addressError(const QString& url, const QString& text)
{
    clearDrawn();
    write(shownAddress(url) + QStringLiteral(": ") + text + QLatin1Char('\n'));
    redraw(true);
}

void ProgressPrinter::error(const QString& url, const QString& text)
{
    clearDrawn();
    write(QStringLiteral("korvalink-get: ") + shownAddress(url) + QStringLiteral(": ") + text +
          QLatin1Char('\n'));
    redraw(true);
}

void ProgressPrinter::summary(int addressCount)
{
    if (settings_.verbosity == Verbosity::Quiet || addressCount < 2 || savedFiles_ == 0)
        return;
    // The average over the time the bodies took, not over the wall clock: 3,000,000 bytes in 1.5
    // seconds give 2,000,000 a second. Without any measured time the rate is 0.
    const double rate = savedSeconds_ > 0 ? double(savedBytes_) / savedSeconds_ : 0;
    clearDrawn();
    write(QStringLiteral("FINISHED --") + timestampText(QDateTime::currentDateTime()) +
          QStringLiteral("--\nTotal wall clock time: ") + spanText(seconds(), false) +
          QStringLiteral("\nDownloaded: ") + QString::number(savedFiles_) +
          QStringLiteral(" files, ") + humanSize(savedBytes_) + QStringLiteral(" in ") +
          spanText(savedSeconds_, false) + QStringLiteral(" (") + rateText(rate, true) +
          QStringLiteral(")\n"));
}

void ProgressPrinter::redraw(bool force)
{
    if (settings_.progress != ProgressKind::Bar)
        return;
    // The timer is invalid until the first draw, so that one is never held back. A forced call
    // skips the wait because the text before it has usually wiped the bars.
    if (!force && sinceDraw_.isValid() && sinceDraw_.elapsed() < redrawIntervalMs)
        return;
    sinceDraw_.start();
    QString block;
    int lines = 0;
    // Transfers whose body has not begun get no line. The hash has no fixed order, so bars may
    // change places as transfers come and go.
    for (const Shown& s : std::as_const(shown_)) {
        if (!s.saving)
            continue;
        block += barFor(s, false) + QLatin1Char('\n');
        ++lines;
    }
    // clearDrawn() needs the old line count and resets it, so the new count is stored only after
    // the bars are written. With no body under way the block is empty and the old bars are simply
    // removed.
    clearDrawn();
    write(block);
    drawnLines_ = lines;
}

} // namespace korva::cli
