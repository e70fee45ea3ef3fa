// The output of one transfer: what sits at its file name before the request,
// the plan for the request, what the response does to the file, the file
// itself while the data arrives, and the checks at the end. The decisions are
// the pure functions of outputdecision.h; this class carries them out.
#pragma once

#include "fileattributes.h"
#include "freenames.h"
#include "jobend.h"
#include "outputdecision.h"
#include "outputfile.h"
#include "outputreservations.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <memory>

namespace korva
{

class TransferOutput
{
public:
    struct Settings {
        QString url;
        // The caller asked to continue the file at the name (korvalink-get -c).
        bool continueAsked = false;
        FreeNameStyle freeNameStyle = FreeNameStyle::Parenthesized;
        // Record user.xdg.origin.url on the file.
        bool recordOrigin = true;
        // A path the caller named, used as given ("-": standard output);
        // empty uses the folder and the name.
        QString namedPath;
        // The named file keeps what it holds and the body goes after it.
        bool appendNamed = false;
        // The resource is wanted from this byte on, in a file of its own; 0
        // wants all of it.
        quint64 startPosition = 0;
        // The body of an error answer is kept, in a file of its own.
        bool keepErrorBody = false;
        // Recorded as user.xdg.referrer.url beside the origin; empty: none.
        QString referrerUrl;
    };

    TransferOutput(Settings settings, OutputReservationsPtr reservations);
    ~TransferOutput();
    TransferOutput(const TransferOutput&) = delete;
    TransferOutput& operator=(const TransferOutput&) = delete;

    // ---- Before the request
    // Looks at folder/name and reserves it for this transfer.
    ExistingEntry inspect(const QString& folder, const QString& name);
    // inspect() has run.
    bool inspected() const
    {
        return inspected_;
    }
    // The plan for the entry inspect() found, with the caller's action.
    const RequestPlan& decide(ResumeAction action);
    const RequestPlan& plan() const
    {
        return plan_;
    }
    // What inspect() found.
    const ExistingEntry& entry() const
    {
        return entry_;
    }
    // The response named the file anew (Content-Disposition): the new name is
    // never continued; it is created, or a free name is taken.
    void renameAtResponse(const QString& name);
    // A second request of the whole resource follows, reaching the file by
    // mode; the plan of the first is dropped and its file closed.
    void retry(OpenMode mode);
    // True from retry() until the next response.
    bool retrying() const
    {
        return retrying_;
    }

    // ---- At the response
    ResponseVerdict judge(const ResponseFacts& facts) const;
    // Opens the file as verdict says and records the attributes. Stored, or
    // FileFailed with the system error number.
    core::JobEnd open(const ResponseVerdict& verdict, const ResponseFacts& facts);
    // Output without an HTTP response (FTP, files): the whole resource, to a
    // new file or a free name. Does nothing when the output is settled.
    core::JobEnd openWhole(const QString& folder, const QString& name);
    bool settled() const
    {
        return settled_;
    }

    // ---- Data
    enum class WriteResult {
        Written,  // stored (or compared)
        Mismatch, // the bytes that had to repeat the file's differ
        Failed,   // a write failed: failure() says why
    };
    WriteResult write(const char* data, quint64 length);
    // Stored while nothing failed.
    core::JobEnd failure() const
    {
        return failure_;
    }

    // ---- A file fetched in parts over several connections
    // Makes the open file ready for parts written anywhere: its proof and
    // map are recorded, then it is extended (sparse) to the map's total.
    // False, with nothing extended and failure() saying why, when the map
    // cannot be kept with the file: a new file is then fetched over one
    // connection, a mapped one not at all.
    bool beginSplit(const RangeMap& map);
    // The bytes the open file's file system offers this user (what statvfs
    // calls available, not free); none when unknown.
    std::optional<quint64> room() const;
    // Writes length bytes of data at offset, wherever the file's position is.
    WriteResult writeAt(quint64 offset, const char* data, quint64 length);
    // Flushes the data written, then records map as what the file holds.
    // False, with nothing recorded and failure() FileVanished, when the file
    // is no longer where it was opened (see finish()).
    bool recordRanges(const RangeMap& map);
    // The end of a split file: a whole one loses its map and succeeds; any
    // other keeps the map of what it holds for a resume and ends Incomplete.
    // Closes the file as finish() does, and fails as it does for a file that
    // vanished.
    core::JobEnd finishSplit(const RangeMap& map);

    // ---- End
    // Stored when every byte the response announced arrived (and was
    // compared), else Incomplete; FileVanished, whatever arrived, when the
    // file is no longer at the path it was opened by (its name removed, or
    // naming another file or nothing). Closes the file and lets go of the
    // names; nothing is done through the path.
    core::JobEnd finish();
    // A continued file whose resource ended, without an announced length,
    // before the bytes it had to repeat were all compared, every byte that
    // came matching: the resource is not longer than the file (FTP says no
    // length). The file is untouched; nothing is to be done.
    bool endedWithinFile() const;
    void close();
    bool isOpen() const
    {
        return file_ != nullptr;
    }
    // The file's name without folder (a free name once one was taken).
    QString fileName() const
    {
        return name_;
    }

private:
    QString pathOf(const QString& name) const;
    core::JobEnd openForVerdict(Verdict verdict);
    // Creates path (a new file); a missing download folder is made and the
    // create tried again.
    OutputFile createInFolder(const QString& path);
    core::JobEnd openCreate();
    core::JobEnd claimFreeName();
    core::JobEnd openExisting(bool truncate, quint64 offset);
    core::JobEnd adopt(OutputFile output);
    // Records the origin, and for a file that holds the resource from its
    // first byte what proves a later download may continue it (at once, or
    // later for a new file: see writeProof).
    void recordAttributes(const ResponseFacts& facts, bool wholeResource);
    // Writes the proof recordAttributes left pending, if any.
    void writeProof();
    // The open file is still at the path it was opened by: the name in the
    // folder, never followed if a link; a path the caller named, followed.
    // Standard output, and no file open, count as in place.
    bool fileInPlace() const;
    void reserve(const QString& path);
    void releaseNames();

    Settings settings_;
    OutputReservationsPtr reservations_;
    // The folder and file name in use; name_ changes when a free name is taken.
    QString folder_;
    QString name_;
    // What inspect() found at the name.
    ExistingEntry entry_;
    // Another transfer had the name reserved at inspect().
    bool nameTaken_ = false;
    bool inspected_ = false;
    RequestPlan plan_;
    bool retrying_ = false;
    // The open file; null before the response and after finish().
    std::unique_ptr<QFile> file_;
    // The output is decided (opened, or known to take none).
    bool settled_ = false;
    // The bytes the response must repeat before anything is written.
    QByteArray expected_;
    qsizetype compared_ = 0;
    // Bytes the response announced (Content-Length or the Content-Range
    // span), and the bytes that came.
    std::optional<quint64> announced_;
    quint64 received_ = 0;
    // Leading bytes of the body still to be left out (a whole resource sent
    // to a request from a start position).
    quint64 skip_ = 0;
    // How the open file was reached.
    OpenMode openedMode_ = OpenMode::None;
    // The proof of a new file, written once it holds enough data or ends
    // incomplete, never on a small file that arrives whole.
    FileAttributes proof_;
    bool proofPending_ = false;
    core::JobEnd failure_;
    // Paths this transfer reserved.
    QStringList reserved_;
};

} // namespace korva
