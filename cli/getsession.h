// One run of korvalink-get: the addresses of the command line as jobs of a
// queue, each try of one a JobDriver set up from the options, and the exit
// status they add up to.
#pragma once

#include "exitstatus.h"
#include "failuretexts.h"
#include "getoptions.h"
#include "jobdriver.h"
#include "jobqueue.h"
#include "progressprinter.h"
#include "retrypolicy.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <unordered_map>

namespace korva::cli
{

class GetSession : public QObject, private core::JobQueue::Runner, private core::JobDriverListener
{
    Q_OBJECT
public:
    // run: the network settings the run shares (TLS, HSTS, proxies, the HTTP
    // extras and cookie jar, the Location converter); the session's options
    // add their time-outs, rate and FTP mode.
    GetSession(const GetOptions& options, ProgressPrinter& printer, const net::NetSettings& run);
    ~GetSession() override;

    // Starts downloading urls, at most options.jobs at once. finished() follows
    // once every one has ended (also when none could start).
    void start(const QStringList& urls);
    // The address to ask for once when an address of start() fails in its
    // UTF-8 form: the same with its bytes as given, as wget asks again.
    void setOriginalForms(const QHash<QString, QString>& forms)
    {
        originalForms_ = forms;
    }
    // Ctrl-C: asks every transfer to stop; partial files stay for --continue.
    // finished() follows with ExitStatus::Interrupted's code.
    void interrupt();
    // The first file saved (empty before one), and the Content-Type it came
    // with: what a list fetched for -i is read from.
    QString firstSavedFile() const
    {
        return firstSavedFile_;
    }
    QString firstSavedType() const
    {
        return firstSavedType_;
    }
    ExitStatus status() const
    {
        return status_;
    }
    // The network settings the session's transfers start with now (an FTP
    // mode a server asked for included).
    net::NetSettingsPtr netSettings() const
    {
        return netSettings_;
    }

signals:
    void finished(int status);

private:
    // What korvalink-get carries from one try of an address to the next; the
    // queue keeps the rest (the address, the try's number, its wait).
    struct TryData {
        QString pinnedName;     // the file an earlier try began: it is continued
        qint64 outputSize = -1; // -O: the file's size before the address's first
                                // try; -1 when the run had not written it yet
        QString utf8Form;       // the job is an address's form with its bytes as
                                // given after this one, which names its file, failed
    };

    struct Running {
        std::unique_ptr<core::JobDriver> driver;
        core::JobId job = 0;    // the queue's job this is a try of
        QString address;        // the job's address, as given to start()
        TryData tries;          // what this try was started from
        QString replaces;       // -N: the local file a newer one replaces
        QString url;            // the address as given, for -nv's lines
        QString currentUrl;     // where the request goes now, after redirects
        QString statusLine;     // the last answer's status line; empty before one
        QString head;           // the last answer's head
        quint64 done = 0;       // bytes the file has
        bool responded = false; // the current request's answer is reported
        bool connected = false; // the current request has its connection
        bool saving = false;    // the body has begun
        bool keptLocal = false; // -N: the answer is the local file again (the
                                // server ignored If-Modified-Since, or none was sent)
    };

    void configure(const net::NetSettings& run);
    // The queue's runner: the checks before an address's first try (a bad
    // address, -nc), one try started (false when it could not start, reported
    // and counted), and the end of the run once nothing is left.
    bool admit(const core::JobQueue::Job& job) override;
    bool startTry(const core::JobQueue::Job& job) override;
    void drained() override;
    // What a try of the driver tells.
    void jobConnected(core::JobDriver& driver) override;
    void jobRedirected(core::JobDriver& driver, const QString& address) override;
    void jobHead(core::JobDriver& driver, const QString& head, const QString& requestHead) override;
    // -N: false (the try ends without a file) when the answer is the local
    // file again, before its body is read.
    bool jobResponse(core::JobDriver& driver, int status) override;
    void jobSaving(core::JobDriver& driver) override;
    void jobProgress(core::JobDriver& driver, quint64 done) override;
    void jobEnded(core::JobDriver& driver, const core::DownloadEnd& end) override;
    // A try that could not start: what it says, and its status.
    void reportStartFailure(const QString& url, const core::DownloadEnd& end);
    // Reports the answer to the current request from its head (empty for FTP).
    void reportResponse(const core::JobDriver& driver, Running& r, const QString& head,
                        const QString& request);
    // Reports the start of the body: its length, type and where it goes.
    void reportSaving(const core::JobDriver& driver, Running& r);
    // Reports how a try that did not save its file ended.
    void reportFailure(const core::JobDriver& driver, const Running& r,
                       const core::DownloadEnd& end, TryEnd tryEnd);
    // What the failure messages know of a try of url that ended so.
    FailureFacts failureFacts(const QString& url, const core::DownloadEnd& end, bool saving) const;
    // How the try r ended, for the retry decision.
    core::TryOutcome tryOutcome(const Running& r, const core::DownloadEnd& end) const;
    // The path the messages name for the driver's file.
    QString shownPath(const core::JobDriver& driver) const;
    // The job's settings for a download of url, and what each try sends.
    core::JobSpec jobSpecFor(const QString& url) const;
    core::TrySpec trySpecFor(const QString& url, const TryData& next,
                             const QString& replaced) const;
    // -N: the local file url would be saved over, when there is one.
    QString timestampedFile(const QString& url) const;
    // Puts a saved file in its place (over the file -N replaces) and gives it
    // the server's time; its path, or empty when it could not be put there.
    QString finishFile(const core::JobDriver& driver, const Running& r);
    // --content-on-error: a refused 401 whose answer had no body leaves no
    // file, as wget keeps none for it.
    void removeEmptyRefusal(const core::JobDriver& driver, const core::DownloadEnd& end);
    // Queues the address's form with its bytes as given after its UTF-8
    // form failed for good; false when it has none or that one failed.
    bool queueOriginalForm(const Running& r);
    void finishOne(ExitStatus status);
    // With -nc, a file already at the name the address gives is kept and the
    // address is not downloaded (as wget says, unless quiet): true then.
    bool keptByNoClobber(const QString& url);
    // The folder url's file goes to: -P's, or below it as -x says; -O's own.
    QString folderFor(const QString& url) const;
    void finishIfDone();

    GetOptions options_;
    ProgressPrinter& printer_;
    // The network settings tries start with now (an FTP mode a server asked
    // for included).
    net::NetSettingsPtr netSettings_;
    // What every job of the run goes by (its address aside), and what every
    // try sends (its folder, name, credentials and validators aside).
    core::JobSpec jobSpec_;
    core::TrySpec trySpec_;
    // The folder files go to unless -x puts them below it; -O's folder.
    QString folder_;
    // The names the running tries write.
    OutputReservationsPtr reservations_ = std::make_shared<OutputReservations>();
    // Waiting addresses and their tries, at most options.jobs at once.
    std::unique_ptr<core::JobQueue> queue_;
    // What a try left for the next try of its job (or for another form of
    // its address), taken when that one starts.
    QHash<core::JobId, TryData> tries_;
    bool outputOpened_ = false; // -O FILE: this run has written to it
    int addressCount_ = 0;      // the addresses given to start()
    std::unordered_map<const core::JobDriver*, Running> running_;
    QString outputName_;
    ExitStatus status_ = ExitStatus::Success;
    bool interrupted_ = false;
    bool finished_ = false;
    bool saved_ = false; // a file was saved
    QString firstSavedFile_;
    QString firstSavedType_;
    QHash<QString, QString> originalForms_;
    QTimer interruptDeadline_;
};

} // namespace korva::cli
