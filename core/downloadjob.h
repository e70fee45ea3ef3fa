// One download to one file: the plan of each request, the response's verdict
// and the file it opens, the bytes stored, the split over several
// connections, the second request and the end. Where the download stands is
// its JobState, changed in enter() alone.
//
// The job drives no request itself: whoever does (the window's transfer over
// its binding) hands it each step and carries out what it answers, reading
// the live settings of its own (the folder, the user's choice for a file
// already there) where the job asks for them.
#pragma once

#include "jobend.h"
#include "jobspec.h"
#include "jobstate.h"
#include "localeformats.h"
#include "outputreservations.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace korva
{
class SplitOwner;
struct ConnectionEnd;
class SplitTransfer;
class TransferOutput;
struct ResponseFacts;
struct ResponseVerdict;
} // namespace korva

namespace korva::core
{

class DownloadJob
{
public:
    // jobSpec is the download's, url the address it was given; the names
    // reserved are shared by every download of whoever started it.
    DownloadJob(const JobSpec& jobSpec, const QString& url, OutputReservationsPtr reservations);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    const JobSpec& jobSpec() const
    {
        return spec_;
    }
    JobState state() const
    {
        return state_;
    }
    // Whether the data of the current request is still wanted: not once the
    // output failed or a second request is due.
    bool takesData() const
    {
        return state_ != JobState::Failed && state_ != JobState::Restarting;
    }

    // ---- The request
    // A second request of the whole resource is under way: it is planned
    // from the first byte, with nothing looked at again.
    bool retrying() const;
    struct Plan {
        bool refused = false; // the user refused the download
        quint64 rangeStart = 0;
        quint64 rangeLast = 0; // 0: to the end
    };
    // Looks at folder/name and plans the request; askAction is asked (only
    // when something is there) for the user's choice, a ResumeAction's value
    // (values beyond them continue, as 0 does).
    Plan planRequest(const QString& folder, const QString& name,
                     const std::function<quint32()>& askAction);
    // The Range and If-Range lines of a request from rangeBegin to rangeEnd
    // (0: to the end), each ending in CR LF; ranged when the request asks
    // for a part (it then asks for no encoding).
    struct RangeLines {
        QString lines;
        bool ranged = false;
    };
    RangeLines rangeLines(quint64 rangeBegin, qint64 rangeEnd) const;
    // The response named the file anew (Content-Disposition, the last
    // redirect, the type's extension): the new name is never continued.
    void renameAtResponse(const QString& name);

    // ---- Names
    // The name the window's download takes when it starts: the last part of
    // url's path (fromPath, as the component's NameFromUrlPath reads it),
    // made safe; empty keeps the data in memory.
    static QString pathName(const QString& url, const QString& fromPath);
    // The name url gives under a rule, made safe: the window's rule takes the
    // address as it names a file (NameFromAddress); wget's falls back to
    // defaultPage and then to "index.html" when the checks leave nothing.
    static QString addressName(AddressNameRule rule, const RestrictFileNames& restrict,
                               const QString& defaultPage, const NameBytesConverter& bytes,
                               const QString& url);
    // The same under the rule of jobSpec.
    static QString addressName(const JobSpec& jobSpec, const QString& url);
    // The name Content-Disposition gives (header: its text, when read),
    // made safe for the address url; none when it gives none. A name only
    // the response gives is never continued: it is created, or a free name
    // is taken.
    std::optional<QString> dispositionName(const std::optional<QString>& header,
                                           const QString& url);
    // The name the response changes name to: the name the last redirect's
    // address gives (redirected: whether one led elsewhere; redirectName
    // gives its name under the download's rule, asked only with
    // TrustServerNames under wget's rule) and the extension of its type
    // (contentType, asked only with AdjustExtension; none when absent); name
    // when neither applies or a path is given for every file. A changed name
    // is never continued.
    QString responseName(const QString& name, bool redirected,
                         const std::function<QString()>& redirectName,
                         const std::function<std::optional<QString>()>& contentType);

    // ---- The response
    // What the caller knows of the request that decides over a split.
    struct SplitChance {
        bool live = false;     // whoever started the download is still there
        bool get = false;      // the request is a GET (any, after a redirect)
        bool withBody = false; // it sends a body
        QString acceptRanges;  // the response's Accept-Ranges
        QString address;       // where the other connections ask
    };
    struct ResponseStep {
        enum class What : quint8 {
            Store,   // the body goes to the output (name: the file's now)
            NoBody,  // no body: the name is dropped, no file
            Refused, // the response carries no resource (end: its status)
            Stop,    // the request is not wanted (nothing to do, or a second
                     // request follows): end it
            Failed,  // the output failed (end): end the request with it
        };
        What what = What::Store;
        JobEnd end;
        // The body is the resource from its first byte, not the part asked.
        bool fromStart = false;
        // The file's name after it was opened (a free name may differ).
        std::optional<QString> name;
        // The bytes the file held when a split began: the progress counts
        // from there.
        std::optional<quint64> heldAtStart;
    };
    // The verdict on a response (facts), opening the file folder/name for it
    // (an empty name keeps the data in memory) and splitting it when the
    // download allows several connections and the response shows it can:
    // owner's binding is then the split's connection 0 (null: never split).
    // chance is asked only when the download may be split at all.
    ResponseStep respond(const ResponseFacts& facts, const QString& folder, const QString& name,
                         const std::function<SplitChance()>& chance, SplitOwner* owner);

    // ---- Data
    // The output is decided: opened, or known to take none.
    bool outputSettled() const;
    // The output of a request that had no HTTP response, opened at its first
    // data or at its end. fromStart as ResponseStep's.
    struct OpenStep {
        bool opened = true;
        bool fromStart = false;
        QString name;
    };
    OpenStep openAtFirstData(const QString& folder, const QString& name);
    // Stores the bytes a request delivered (with one connection: what the
    // data handler left of them), to the open file, or to memory when there
    // is none. False when the request is to end: its bytes do not repeat the
    // file's (a second request is due) or the write failed.
    bool store(const char* data, quint64 length, bool toFile, QIODevice* memory);
    // The output failed for a reason of its own (no block for the data); or
    // by its file's failure, which a split met.
    void fail(JobEnd end);
    // What the output failed with, in state Failed.
    JobEnd failure() const
    {
        return failure_;
    }
    void failByOutput();

    // ---- Several connections
    // The split of the file, once begun; null otherwise.
    SplitTransfer* split() const
    {
        return split_.get();
    }
    bool splitting() const
    {
        return split_ != nullptr;
    }
    // Bytes of connection id of the split, written where they belong.
    struct Delivered {
        bool more = false;
        bool failed = false;
        quint64 written = 0;
    };
    Delivered deliver(int id, const char* data, quint64 length);
    // Whether connection id of the split still has bytes to write.
    bool splitTakesData(int id) const;
    // Connection id of the split has stopped as end says.
    void splitConnectionStopped(int id, const ConnectionEnd& end);
    // Ends every connection of the split: the download was stopped.
    void stopSplit();
    // Ends every connection of the split with the output's failure, after
    // a delivery failed.
    void abortSplitByOutput();
    // The length of the whole file when it is fetched in parts; 0 otherwise.
    quint64 splitTotal() const;

    // ---- Progress
    // The figure texts of a progress report, made when someone shows them.
    struct Figures {
        QString downloaded;
        QString elapsed;
        QString speed;
        QString remaining;
    };
    // The text of a download that is done, its figure and its status.
    static const QString& doneText();
    enum class Report : quint8 {
        Other,       // a state of the request: the elapsed time alone
        Downloading, // data arriving
        Done,        // every byte arrived
    };
    // The figures of a report at now: received of total bytes of the
    // current request (or of every connection of a split), the file's first
    // rangeBegin bytes having come before, the download started at start
    // and its first data came at dataStart (null before it).
    Figures figures(Report report, quint64 received, quint64 total, quint64 rangeBegin,
                    const QDateTime& start, const QDateTime& dataStart, const QDateTime& now,
                    const platform::FormatSettings& formats) const;
    // The counts of a split's report: bytes written in this run, and the
    // bytes it has to fetch.
    struct Counts {
        quint64 received = 0;
        quint64 total = 0;
    };
    Counts splitCounts() const;

    // ---- The end of a request
    // Whether a second request follows the one that stopped (restRefused: the
    // server could not start where a continued file asked). Counts it; a
    // download makes at most two.
    bool restartDue(bool restRefused);
    // The second request is starting: back to Idle.
    void restart();
    // The download's end: timedOut and transportOk say how the last request
    // ended; toFile whether there is a name to write; openAtFirstData opens
    // the output of a download that had neither a response nor data.
    JobEnd finish(bool timedOut, bool transportOk, bool toFile,
                  const std::function<bool()>& openAtFirstData);
    // Closes the file (a running split's stays with it).
    void close();

private:
    // The one place where the state changes.
    void enter(JobState next);
    // The output's failure as the download's end.
    JobEnd outputFailure() const;
    // After the file was opened for verdict: splits it when it can be;
    // false when no split was begun.
    bool beginSplit(const ResponseVerdict& verdict, const ResponseFacts& facts,
                    const std::function<SplitChance()>& chance, SplitOwner* owner);

    JobSpec spec_;
    // The address given, for the traces.
    QString url_;
    std::unique_ptr<TransferOutput> output_;
    std::unique_ptr<SplitTransfer> split_;
    JobState state_ = JobState::Idle;
    // Second requests made.
    int restarts_ = 0;
    static constexpr int mostRestarts = 2;
    // The body stored is an error answer's: its status, the download's end
    // once the body is stored; 0 otherwise.
    int errorStatus_ = 0;
    // What the output failed with (state Failed).
    JobEnd failure_;
};

} // namespace korva::core
