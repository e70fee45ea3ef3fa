// What korvalink-get tells the user while it works, in wget's words and
// layout: the verbose report by default, one line a file with -nv, nothing
// but errors with -q, the response headers with -S and the header blocks with
// -d. Progress is wget's bar on a terminal and its dots elsewhere; with
// several transfers at once there is one bar line per transfer on a terminal
// and no dots elsewhere.
#pragma once

#include "dotprogress.h"
#include "failuretexts.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <cstdio>
#include <functional>
#include <memory>

namespace korva::cli
{

enum class Verbosity {
    Quiet,     // -q: errors only
    NoVerbose, // -nv: one line a file, and the errors
    Verbose,   // the default: wget's whole report
    Debug,     // -d: the report and the header blocks
};

enum class ProgressKind {
    None, // no progress at all
    Dots, // wget's dots (output that is not a terminal)
    Bar,  // one redrawn bar line a transfer
};

// How a failed try ends: for good, or (for a failure another try may mend)
// with another try or with the tries used up.
enum class TryEnd {
    Final,    // no other try: the failure's own message
    Retrying, // "Retrying."
    GivingUp, // "Giving up."
};

struct PrinterSettings {
    Verbosity verbosity = Verbosity::Verbose;
    bool serverResponse = false; // -S: the response headers, indented
    ProgressKind progress = ProgressKind::Dots;
    DotStyle dots;  // the dot style of --progress=dot:STYLE
    int width = 80; // terminal columns for the bar

    // The settings from the options: -q, -nv, -v, -d, -S, --progress and
    // --show-progress, whether the messages go to a terminal, and how many
    // transfers may run at once.
    static PrinterSettings from(bool quiet, bool verbose, bool debug, bool serverResponse,
                                const QString& progressType, bool showProgress, bool terminal,
                                int jobs);
};

// What a transfer's answer said, for the report.
struct ResponseReport {
    QString url;        // where the request went (after redirects)
    QString statusLine; // "HTTP/1.1 200 OK"; empty for FTP
    QString headers;    // the response's status line and headers, CR LF each
    QString request;    // the request's header block as sent, when known
};

class ProgressPrinter
{
public:
    ProgressPrinter(std::FILE* out, const PrinterSettings& settings);

    // The first line of -d.
    void debugBanner();
    // Whether saving()'s length, type and path show anywhere: not under -q
    // without progress, where they need not be found out.
    bool showsSaving() const;
    // A transfer (key) begins with url: "--2026-12-16 10:22:30--  url", with
    // "(try: 2)" before the address from the second try on. An FTP address is
    // followed by the name it is saved as.
    void begin(const void* key, const QString& url, const QString& ftpName = {}, int tryNumber = 1);
    // The transfer's server answered.
    void responded(const void* key, const ResponseReport& response);
    // The answer sends the transfer to location (as the header said) and the
    // request goes on to url.
    void redirected(const void* key, const QString& location, const QString& url);
    // The body is being saved at path ("-" for standard output); start is what
    // the file had before. An error answer's body (--content-on-error) is
    // announced without its length, as wget announces it.
    void saving(const void* key, bool known, quint64 total, quint64 start, const QString& type,
                const QString& path, bool ftp, bool errorBody = false);
    // The file has done bytes.
    void data(const void* key, quint64 done);
    // The transfer saved the file at path with bytes of total.
    void saved(const void* key, const QString& url, const QString& path, quint64 bytes);
    // The server answered with an error status and reason phrase (after its
    // body, when that was saved).
    void httpError(const void* key, const QString& url, int status, const QString& reason);
    // An answer whose status another try may mend (504) ended the try.
    void statusFailed(const void* key, TryEnd end);
    // The connection to host ("127.0.0.1:8080") could not be made: reason
    // says why ("Connection refused").
    void connectFailed(const void* key, const QString& host, const QString& reason, TryEnd end);
    // The connection to host was made, but the answer's head did not come:
    // reason says why.
    void headReadFailed(const void* key, const QString& host, const QString& reason, TryEnd end);
    // The host name did not resolve.
    void resolveFailed(const void* key, const QString& hostName);
    // The connection broke off after done bytes of the body: closed, or with
    // a read error that reason names ("Connection timed out").
    void brokenOff(const void* key, quint64 done, TryEnd end, const QString& reason = {});
    // The try failed as message says (failureMessage), after what the
    // verbose report shows of how far it came with url.
    void failed(const void* key, const QString& url, const FailureMessage& message, TryEnd end);
    // The server refused the credentials, or asked for some and got none.
    void authenticationFailed(const void* key);
    // The file at path could not be written, for reason; nothing under -q.
    void writeFailed(const void* key, const QString& path, const QString& reason);
    // --spider: the first line of the run, and what each answer says.
    void spiderBanner();
    void spiderAnswer(const void* key, const QString& url, const QString& head);
    void spiderMissing(const void* key, const QString& url);
    // The answer would send the transfer on (to location) past the limit.
    void redirectsExceeded(const void* key, const QString& location, int limit);
    // -N: the server's file is no newer than the local one at path.
    void notModified(const void* key, const QString& path);
    // -N: the answer is the file at path again, which is kept: the server
    // ignored the If-Modified-Since sent, or none was (--no-if-modified-since).
    void keptLocalFile(const void* key, const QString& path, bool ifModifiedSinceSent);
    // The transfer is over without a message of its own (no body, nothing to
    // do, stopped): its progress state is dropped.
    void forget(const void* key);

    // A line of its own, unless quiet.
    void notice(const QString& text);
    // "url: text", always: an address that cannot be fetched.
    void addressError(const QString& url, const QString& text);
    // "korvalink-get: url: text", always.
    void error(const QString& url, const QString& text);
    // wget's closing lines after several addresses: the wall clock time and
    // what was downloaded, when anything was.
    void summary(int addressCount);
    // Redraws the bars when the last redraw is at least 100 ms old.
    void redraw(bool force = false);

private:
    // No answer came: the verbose report says lead and failed, -nv failed
    // alone.
    void failedBeforeAnswer(const void* key, const QString& lead, const QString& failed,
                            TryEnd end);

    struct Shown {
        QString url;
        QString path;                      // where the body goes; "-" for standard output
        bool known = false;                // the length is known
        quint64 total = 0;                 // the file's whole length
        quint64 start = 0;                 // what the file had before
        quint64 done = 0;                  // what the file has now
        double dataStart = 0;              // seconds on the steady clock when the body began
        std::shared_ptr<DotProgress> dots; // the dots drawn so far, when dots are drawn
        bool saving = false;               // saving() came
    };

    bool verbose() const;
    double seconds() const;
    // The rate of the body so far: bytes of this transfer over its time.
    double rateOf(const Shown& s) const;
    // The progress text that ends the transfer's dots or bar.
    QString endProgress(Shown& s);
    QString barFor(const Shown& s, bool finished) const;
    // connectionHost(url), kept for the next address of the same server.
    QString hostFor(const QString& url);
    // The lines saved() reports for the file s saved at path from url, as
    // the verbosity words them; none under -q.
    QString savedText(const Shown& s, const QString& url, const QString& path, quint64 bytes) const;
    void clearDrawn();
    void write(const QString& text);

    std::FILE* out_;
    PrinterSettings settings_;
    QHash<const void*, Shown> shown_; // the transfers begun and not yet ended
    QElapsedTimer clock_;             // steady seconds for rates and spans
    QElapsedTimer sinceDraw_;         // time since the bars were last drawn
    int drawnLines_ = 0;              // bar lines on the terminal below the text
    QString lastHost_;                // where the last answer came from
    QString hostKey_;                 // the server part hostText_ was made for
    QString hostText_;                // its connectionHost()
    bool lastPersistent_ = false;     // that answer left its connection open
    int savedFiles_ = 0;              // files saved in the run
    quint64 savedBytes_ = 0;          // bytes received for them
    double savedSeconds_ = 0;         // time their bodies took
};

} // namespace korva::cli
