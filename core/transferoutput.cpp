#include "transferoutput.h"

#include "bytestext.h"
#include "fileattributes.h"
#include "safenames.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace korva
{

namespace
{

using core::JobEnd;
using core::JobOutcome;

const JobEnd stored{JobOutcome::Stored};

bool succeeded(const JobEnd& end)
{
    return end.outcome == JobOutcome::Stored;
}

// The end of a failed open or write with the system error number err; one
// the system gave no number for leaves the file incomplete.
JobEnd fileFailed(int err)
{
    return err != 0 ? JobEnd{JobOutcome::FileFailed, err} : JobEnd{JobOutcome::Incomplete};
}

// How many numbered names are tried before giving up.
constexpr int mostFreeNames = 10000;

// How much a new file holds before it gets the proof that lets a later run
// continue it; a file that arrives whole below this never gets one.
constexpr quint64 proofAfterBytes = 1024 * 1024;

// The entry at path, never following a link at its last component. One open
// tells what is there: nothing (ENOENT), a link (ELOOP), or a descriptor whose
// fstat gives the kind and size and whose attributes tell whose file it is.
// Not blocking, so that a FIFO at the name cannot hang the look.
ExistingEntry entryAt(const QString& path, const QString& url)
{
    ExistingEntry entry;
    const QByteArray name = platform::bytesFromText(path);
    struct stat st {
    };
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return entry;
        // A link, or an entry this program may not read: what lstat tells.
        if (::lstat(name.constData(), &st) != 0)
            return entry;
        entry.kind =
            S_ISREG(st.st_mode) ? ExistingEntry::Kind::RegularFile : ExistingEntry::Kind::Other;
        entry.size = S_ISREG(st.st_mode) ? static_cast<quint64>(st.st_size) : 0;
        return entry;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        entry.kind = ExistingEntry::Kind::Other;
        return entry;
    }
    entry.kind = ExistingEntry::Kind::RegularFile;
    entry.size = static_cast<quint64>(st.st_size);
    const FileAttributes stored = readFileAttributes(fd);
    const QByteArray mapText = readRangeMapText(fd);
    ::close(fd);
    // Read whoever's file it is: a file with a map is never taken for whole.
    if (!mapText.isEmpty()) {
        entry.rangeMap = RangeMap::fromText(mapText);
        if (!entry.rangeMap)
            entry.rangeMap = RangeMap(); // unreadable: kept, never continued
    }
    entry.sameAddress = !stored.addressHash.isEmpty() && stored.addressHash == addressHash(url);
    if (entry.sameAddress) {
        entry.storedTotal = stored.total;
        entry.storedValidator = stored.validator;
    }
    return entry;
}

} // namespace

TransferOutput::TransferOutput(Settings settings, OutputReservationsPtr reservations)
    : settings_(std::move(settings)), reservations_(std::move(reservations))
{
    if (!settings_.namedPath.isEmpty())
        plan_.mode = OpenMode::Explicit;
}

TransferOutput::~TransferOutput()
{
    releaseNames();
}

QString TransferOutput::pathOf(const QString& name) const
{
    return joinOutputPath(folder_, name);
}

void TransferOutput::reserve(const QString& path)
{
    if (reservations_ && reservations_->reserve(path))
        reserved_.append(path);
}

void TransferOutput::releaseNames()
{
    if (reservations_)
        for (const QString& path : std::as_const(reserved_))
            reservations_->release(path);
    reserved_.clear();
}

ExistingEntry TransferOutput::inspect(const QString& folder, const QString& name)
{
    folder_ = folder;
    name_ = name;
    inspected_ = true;
    if (!settings_.namedPath.isEmpty()) {
        entry_ = {};
        return entry_;
    }
    const QString path = pathOf(name);
    nameTaken_ = !reserved_.contains(path) && reservations_ && reservations_->isReserved(path);
    if (!nameTaken_)
        reserve(path);
    entry_ = entryAt(path, settings_.url);
    return entry_;
}

const RequestPlan& TransferOutput::decide(ResumeAction action)
{
    if (!settings_.namedPath.isEmpty()) {
        plan_ = {};
        plan_.mode = OpenMode::Explicit;
        plan_.rangeStart = settings_.startPosition;
        plan_.fromPosition = settings_.startPosition > 0;
        return plan_;
    }
    plan_ =
        planRequest({entry_, action, settings_.continueAsked, nameTaken_, settings_.startPosition});
    return plan_;
}

void TransferOutput::renameAtResponse(const QString& name)
{
    // Not looked at yet (no HTTP request): the name is looked at when the
    // output is opened.
    if (!inspected_ || name == name_ || plan_.mode == OpenMode::Explicit)
        return;
    name_ = name;
    // The part asked for stays in the plan, so that a 206 to it fails.
    plan_.mode = OpenMode::Create;
    plan_.own = false;
    reserve(pathOf(name));
}

void TransferOutput::retry(OpenMode mode)
{
    writeProof();
    file_.reset();
    plan_ = {};
    plan_.mode = mode;
    retrying_ = true;
    settled_ = false;
    expected_.clear();
    compared_ = 0;
    announced_.reset();
    received_ = 0;
    failure_ = stored;
}

ResponseVerdict TransferOutput::judge(const ResponseFacts& facts) const
{
    // Never inspected: the transfer keeps its data in memory, no file.
    RequestPlan plan = plan_;
    if (!inspected_ && settings_.namedPath.isEmpty())
        plan.mode = OpenMode::None;
    return judgeResponse(plan, facts, entry_.size, settings_.continueAsked,
                         settings_.keepErrorBody);
}

JobEnd TransferOutput::open(const ResponseVerdict& verdict, const ResponseFacts& facts)
{
    retrying_ = false;
    settled_ = true;
    if (facts.status == 206 && facts.rangeFirst && facts.rangeLast)
        announced_ = *facts.rangeLast - *facts.rangeFirst + 1;
    else
        announced_ = facts.contentLength;
    skip_ = verdict.skip;
    if (plan_.mode == OpenMode::None || verdict.verdict == Verdict::NoBody)
        return stored;
    const JobEnd opened = openForVerdict(verdict.verdict);
    if (succeeded(opened))
        recordAttributes(facts, verdict.verdict != Verdict::ErrorBody && !plan_.fromPosition);
    return opened;
}

JobEnd TransferOutput::openForVerdict(Verdict verdict)
{
    // The verdict decides how a file to be continued is reached; every other
    // file is reached as the plan says.
    OpenMode mode = plan_.mode;
    if (verdict == Verdict::StartOver)
        mode = OpenMode::Truncate;
    else if (verdict == Verdict::ErrorBody && mode != OpenMode::Explicit)
        // An error answer never touches a file that is there: it gets the
        // name when that is free, else a free one.
        mode = entry_.kind == ExistingEntry::Kind::None && !nameTaken_ ? OpenMode::Create
                                                                       : OpenMode::FreeName;
    else if (verdict != Verdict::Append && mode == OpenMode::Continue)
        mode = OpenMode::Create;
    openedMode_ = mode;
    switch (mode) {
    case OpenMode::Continue: {
        // A mapped file keeps every part it holds; its parts go where they
        // belong.
        if (plan_.mapped)
            return openExisting(false, plan_.mappedTotal);
        const quint64 end = plan_.rangeStart + plan_.compareLength;
        const JobEnd opened = openExisting(false, end);
        if (succeeded(opened) && plan_.compareLength > 0 &&
            !readAt(*file_, plan_.rangeStart, plan_.compareLength, expected_))
            return fileFailed(EIO);
        return opened;
    }
    case OpenMode::Explicit: {
        const JobEnd opened = adopt(openNamedPath(settings_.namedPath));
        // Standard output is never emptied: it may be a file the shell opened
        // for appending ("-O - >> log").
        const bool keep = settings_.appendNamed || settings_.namedPath == QLatin1String("-");
        if (succeeded(opened))
            if (const int error = keep ? appendOutput(*file_) : truncateOutput(*file_))
                return fileFailed(error);
        return opened;
    }
    case OpenMode::Truncate: {
        const JobEnd opened = openExisting(true, 0);
        // The map of what the file held is gone with its bytes.
        if (succeeded(opened) && file_)
            removeRangeMapText(file_->handle());
        return opened;
    }
    case OpenMode::FreeName:
        return claimFreeName();
    default:
        return openCreate();
    }
}

OutputFile TransferOutput::createInFolder(const QString& path)
{
    OutputFile output = createNewFile(path);
    // The folder is made only when it is missing, not before every file, and
    // so again when it vanished meanwhile; the create is tried once more.
    if (output.error == ENOENT && !folder_.isEmpty() && QDir().mkpath(folder_))
        output = createNewFile(path);
    return output;
}

JobEnd TransferOutput::openCreate()
{
    OutputFile output = createInFolder(pathOf(name_));
    if (output.error == EEXIST)
        return claimFreeName();
    return adopt(std::move(output));
}

JobEnd TransferOutput::openExisting(bool truncate, quint64 offset)
{
    OutputFile output = openRegularFile(pathOf(name_), truncate, offset);
    // Whatever took the file's place meanwhile is kept.
    if (output.error == ENOENT || output.error == ELOOP || output.error == EEXIST ||
        output.error == EISDIR)
        return truncate ? claimFreeName() : fileFailed(output.error);
    return adopt(std::move(output));
}

JobEnd TransferOutput::claimFreeName()
{
    for (int n = 1; n <= mostFreeNames; ++n) {
        const QString candidate = numberedName(name_, n, settings_.freeNameStyle);
        const QString path = pathOf(candidate);
        if (reservations_ && reservations_->isReserved(path))
            continue;
        OutputFile output = createInFolder(path);
        if (output.error == EEXIST)
            continue;
        if (output.error == 0) {
            name_ = candidate;
            reserve(path);
        }
        return adopt(std::move(output));
    }
    return fileFailed(EEXIST);
}

JobEnd TransferOutput::adopt(OutputFile output)
{
    if (!output.file)
        return fileFailed(output.error ? output.error : EIO);
    file_ = std::move(output.file);
    return stored;
}

void TransferOutput::recordAttributes(const ResponseFacts& facts, bool wholeResource)
{
    if (!file_ || settings_.namedPath == QLatin1String("-"))
        return;
    if (settings_.recordOrigin) {
        FileAttributes origin;
        origin.originUrl = originUrl(settings_.url);
        if (!settings_.referrerUrl.isEmpty())
            origin.referrerUrl = originUrl(settings_.referrerUrl);
        writeFileAttributes(file_->handle(), origin);
    }
    // A file that is not the resource from its first byte (an error answer, a
    // part from a start position) carries no proof: nothing ever continues it.
    if (!wholeResource) {
        if (openedMode_ == OpenMode::Truncate)
            clearProofAttributes(file_->handle());
        return;
    }
    // The address's hash is made when the proof is written: most small files
    // never need it.
    proof_ = {};
    proof_.validator = facts.validator;
    proof_.total = facts.status == 206 ? facts.rangeTotal : facts.contentLength;
    proofPending_ = true;
    // A file that was there already carries the proof of what it held before:
    // that is replaced at once. A new file gets its proof once it holds
    // enough to be worth continuing, or when it ends incomplete: a small file
    // that arrives whole never needs it.
    if (openedMode_ != OpenMode::Create && openedMode_ != OpenMode::FreeName)
        writeProof();
}

void TransferOutput::writeProof()
{
    if (proofPending_ && file_) {
        if (proof_.addressHash.isEmpty())
            proof_.addressHash = addressHash(settings_.url);
        writeFileAttributes(file_->handle(), proof_);
    }
    proofPending_ = false;
}

JobEnd TransferOutput::openWhole(const QString& folder, const QString& name)
{
    if (settled_)
        return stored;
    settled_ = true;
    // The transfer's file keeps its name when it is a path the caller named.
    folder_ = folder;
    name_ = name;
    if (settings_.namedPath.isEmpty()) {
        inspect(folder, name);
        plan_ = {};
        plan_.mode = entry_.kind == ExistingEntry::Kind::None && !nameTaken_ ? OpenMode::Create
                                                                             : OpenMode::FreeName;
    }
    ResponseFacts facts;
    facts.status = 200;
    // A start position leaves out the bytes before it: the whole resource
    // comes, as to an HTTP server that ignores ranges.
    skip_ = settings_.startPosition;
    plan_.fromPosition = settings_.startPosition > 0;
    const JobEnd opened = openForVerdict(Verdict::Write);
    if (succeeded(opened))
        recordAttributes(facts, !plan_.fromPosition);
    return opened;
}

TransferOutput::WriteResult TransferOutput::write(const char* data, quint64 length)
{
    received_ += length;
    if (skip_ > 0) {
        const quint64 n = std::min(skip_, length);
        skip_ -= n;
        data += n;
        length -= n;
    }
    if (compared_ < expected_.size()) {
        const quint64 left = static_cast<quint64>(expected_.size() - compared_);
        const quint64 n = std::min(left, length);
        if (std::memcmp(expected_.constData() + compared_, data, static_cast<size_t>(n)) != 0)
            return WriteResult::Mismatch;
        compared_ += static_cast<qsizetype>(n);
        data += n;
        length -= n;
    }
    if (length == 0 || !file_)
        return WriteResult::Written;
    if (const int error = writeOutput(*file_, data, length)) {
        failure_ = fileFailed(error);
        return WriteResult::Failed;
    }
    if (proofPending_ && received_ >= proofAfterBytes)
        writeProof();
    return WriteResult::Written;
}

bool TransferOutput::beginSplit(const RangeMap& map)
{
    if (!file_ || openedMode_ == OpenMode::Explicit)
        return false;
    const int fd = file_->handle();
    // The proof and the map come first: a file of full length without them
    // would look whole to a later run.
    writeProof();
    if (!writeRangeMapText(fd, map.toText())) {
        failure_ = fileFailed(errno);
        return false;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && static_cast<quint64>(st.st_size) < map.total() &&
        ::ftruncate(fd, static_cast<off_t>(map.total())) != 0) {
        failure_ = fileFailed(errno);
        removeRangeMapText(fd);
        return false;
    }
    return true;
}

std::optional<quint64> TransferOutput::room() const
{
    struct statvfs vfs {
    };
    if (!file_ || ::fstatvfs(file_->handle(), &vfs) != 0)
        return std::nullopt;
    return static_cast<quint64>(vfs.f_bavail) * static_cast<quint64>(vfs.f_frsize);
}

TransferOutput::WriteResult TransferOutput::writeAt(quint64 offset, const char* data,
                                                    quint64 length)
{
    if (!file_)
        return WriteResult::Written;
    const int fd = file_->handle();
    while (length > 0) {
        const ssize_t n =
            ::pwrite(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure_ = fileFailed(n < 0 ? errno : ENOSPC);
            return WriteResult::Failed;
        }
        data += n;
        length -= static_cast<quint64>(n);
        offset += static_cast<quint64>(n);
    }
    return WriteResult::Written;
}

bool TransferOutput::fileInPlace() const
{
    if (!file_)
        return true;
    if (openedMode_ != OpenMode::Explicit)
        return fileStillAtPath(*file_, pathOf(name_), false);
    return settings_.namedPath == QLatin1String("-") ||
           fileStillAtPath(*file_, settings_.namedPath, true);
}

bool TransferOutput::recordRanges(const RangeMap& map)
{
    if (!file_)
        return true;
    if (!fileInPlace()) {
        failure_ = {JobOutcome::FileVanished};
        return false;
    }
    // The parts are on the disk before the map says so.
    ::fdatasync(file_->handle());
    writeRangeMapText(file_->handle(), map.toText());
    return true;
}

JobEnd TransferOutput::finishSplit(const RangeMap& map)
{
    const bool complete = map.complete();
    const bool inPlace = fileInPlace();
    if (file_ && inPlace) {
        if (complete)
            removeRangeMapText(file_->handle());
        else
            recordRanges(map);
    }
    proofPending_ = false;
    close();
    if (!inPlace)
        return {JobOutcome::FileVanished};
    return complete ? stored : JobEnd{JobOutcome::Incomplete};
}

bool TransferOutput::endedWithinFile() const
{
    return plan_.mode == OpenMode::Continue && !announced_ && compared_ < expected_.size();
}

JobEnd TransferOutput::finish()
{
    const bool complete =
        compared_ == expected_.size() && (!announced_ || received_ >= *announced_);
    const bool inPlace = fileInPlace();
    if (complete)
        proofPending_ = false;
    close();
    if (!inPlace)
        return {JobOutcome::FileVanished};
    return complete ? stored : JobEnd{JobOutcome::Incomplete};
}

void TransferOutput::close()
{
    // A file that ends here without finish() is incomplete: it keeps its proof.
    writeProof();
    file_.reset();
    releaseNames();
}

} // namespace korva
