#include "downloadjob.h"

#include "dispositionname.h"
#include "parsedurl.h"
#include "progressfigures.h"
#include "safenames.h"
#include "splitowner.h"
#include "splittransfer.h"
#include "transferoutput.h"
#include "wgetnames.h"

#include <QIODevice>
#include <QLoggingCategory>
#include <utility>
#include <vector>

namespace korva::core
{

namespace
{

// Off unless enabled, e.g. QT_LOGGING_RULES="korva.job.debug=true".
Q_LOGGING_CATEGORY(jobLog, "korva.job", QtWarningMsg)

const QString lineEnd = QStringLiteral("\r\n");

TransferOutput::Settings outputSettings(const JobSpec& jobSpec, const QString& url)
{
    TransferOutput::Settings settings;
    settings.url = url;
    settings.continueAsked = jobSpec.continueExisting;
    settings.freeNameStyle = jobSpec.freeNames;
    settings.recordOrigin = jobSpec.recordOrigin;
    settings.namedPath = jobSpec.outputDocument;
    settings.appendNamed = jobSpec.appendOutputDocument;
    settings.startPosition = jobSpec.startPosition;
    settings.keepErrorBody = jobSpec.keepErrorBody;
    settings.referrerUrl = jobSpec.originReferrer;
    return settings;
}

} // namespace

const char* jobStateName(JobState state)
{
    switch (state) {
    case JobState::Idle:
        return "Idle";
    case JobState::Planned:
        return "Planned";
    case JobState::Receiving:
        return "Receiving";
    case JobState::Splitting:
        return "Splitting";
    case JobState::Restarting:
        return "Restarting";
    case JobState::NothingToDo:
        return "NothingToDo";
    case JobState::NoBody:
        return "NoBody";
    case JobState::Failed:
        return "Failed";
    }
    return "?";
}

DownloadJob::DownloadJob(const JobSpec& jobSpec, const QString& url,
                         OutputReservationsPtr reservations)
    : spec_(jobSpec), url_(url), output_(std::make_unique<TransferOutput>(
                                     outputSettings(jobSpec, url), std::move(reservations)))
{
}

DownloadJob::~DownloadJob() = default;

void DownloadJob::enter(JobState next)
{
    qCDebug(jobLog).nospace() << "job " << static_cast<const void*>(this) << ": "
                              << jobStateName(state_) << " -> " << jobStateName(next) << " "
                              << net::ParsedUrl::withoutCredentials(url_.toUtf8());
    state_ = next;
}

bool DownloadJob::retrying() const
{
    return output_->retrying();
}

DownloadJob::Plan DownloadJob::planRequest(const QString& folder, const QString& name,
                                           const std::function<quint32()>& askAction)
{
    const ExistingEntry entry = output_->inspect(folder, name);
    quint32 action = 0;
    if (entry.kind != ExistingEntry::Kind::None)
        action = askAction();
    // Values beyond the known actions continue, as 0 does.
    const auto chosen = action <= static_cast<quint32>(ResumeAction::KeepAndRename)
                            ? static_cast<ResumeAction>(action)
                            : ResumeAction::ContinueIfProven;
    const RequestPlan& plan = output_->decide(chosen);
    if (state_ != JobState::Planned)
        enter(JobState::Planned);
    if (plan.refused)
        return {true, 0, 0};
    return {false, plan.rangeStart, plan.rangeLast};
}

DownloadJob::RangeLines DownloadJob::rangeLines(quint64 rangeBegin, qint64 rangeEnd) const
{
    RangeLines out;
    const RequestPlan& plan = output_->plan();
    // A continued file asks for its part even from the first byte, so that
    // the answer shows whether the server honours ranges.
    out.ranged = rangeBegin != 0 || rangeEnd != 0 || plan.mode == OpenMode::Continue;
    if (out.ranged) {
        out.lines =
            QStringLiteral("Range: bytes=") + QString::number(rangeBegin) + QLatin1Char('-');
        if (rangeEnd != 0)
            out.lines += QString::number(rangeEnd);
        out.lines += lineEnd;
    }
    // A mapped file asks with If-Range even from its first byte: its parts
    // must all be of one version.
    if (!plan.ifRange.isEmpty() && (rangeBegin != 0 || plan.mapped))
        out.lines += QStringLiteral("If-Range: ") + plan.ifRange + lineEnd;
    return out;
}

void DownloadJob::renameAtResponse(const QString& name)
{
    output_->renameAtResponse(name);
}

QString DownloadJob::pathName(const QString& url, const QString& fromPath)
{
    return safeOutputName(fromPath, url);
}

QString DownloadJob::addressName(AddressNameRule rule, const RestrictFileNames& restrict,
                                 const QString& defaultPage, const NameBytesConverter& bytes,
                                 const QString& url)
{
    if (rule == AddressNameRule::Window)
        return safeOutputName(NameFromAddress(url), url);
    for (const QString& name :
         {wgetNameFromAddress(url, restrict, defaultPage, bytes), defaultPage}) {
        if (QString safe = safeFileName(name); !safe.isEmpty())
            return safe;
    }
    return defaultOutputName();
}

QString DownloadJob::addressName(const JobSpec& jobSpec, const QString& url)
{
    return addressName(jobSpec.nameRule, jobSpec.restrictNames, jobSpec.defaultPage,
                       jobSpec.addressNameBytes, url);
}

std::optional<QString> DownloadJob::dispositionName(const std::optional<QString>& header,
                                                    const QString& url)
{
    const DispositionName named = NameFromDisposition(header);
    if (!named.name)
        return std::nullopt;
    QString name = safeOutputName(*named.name, url);
    if (!name.isEmpty())
        output_->renameAtResponse(name);
    return name;
}

QString DownloadJob::responseName(const QString& name, bool redirected,
                                  const std::function<QString()>& redirectName,
                                  const std::function<std::optional<QString>()>& contentType)
{
    // A path given for every download (-O) is never renamed.
    if (!spec_.outputDocument.isEmpty())
        return name;
    QString renamed = name;
    if (spec_.trustServerNames && spec_.nameRule == AddressNameRule::Wget && redirected)
        renamed = redirectName();
    if (spec_.adjustExtension) {
        if (const std::optional<QString> type = contentType())
            renamed = withTypeExtension(renamed, *type);
    }
    if (renamed != name)
        output_->renameAtResponse(renamed);
    return renamed;
}

DownloadJob::ResponseStep DownloadJob::respond(const ResponseFacts& facts, const QString& folder,
                                               const QString& name,
                                               const std::function<SplitChance()>& chance,
                                               SplitOwner* owner)
{
    using What = ResponseStep::What;
    ResponseStep step;
    // A response that no request of this download announced (the transport
    // asks before every request) finds the output not looked at yet.
    if (!output_->inspected() && !name.isEmpty()) {
        output_->inspect(folder, name);
        output_->decide(ResumeAction::ContinueIfProven);
    }
    const ResponseVerdict verdict = output_->judge(facts);
    switch (verdict.verdict) {
    case Verdict::Fail:
        step.what = What::Refused;
        step.end = {JobOutcome::HttpStatus, static_cast<int>(facts.status)};
        return step;
    case Verdict::NoBody:
        enter(JobState::NoBody);
        output_->open(verdict, facts);
        step.what = What::NoBody;
        return step;
    case Verdict::NothingToDo:
        enter(JobState::NothingToDo);
        step.what = What::Stop;
        return step;
    case Verdict::Retry:
        output_->retry(verdict.retryMode);
        enter(JobState::Restarting);
        step.what = What::Stop;
        return step;
    default:
        break;
    }
    // The error's body is saved, but the download ends with the error.
    if (verdict.verdict == Verdict::ErrorBody)
        errorStatus_ = static_cast<int>(facts.status);
    // Only a part starts where the request asked: any other body is the
    // resource from its first byte.
    step.fromStart = facts.status != 206;
    enter(JobState::Receiving);
    if (name.isEmpty())
        return step;
    const JobEnd opened = output_->open(verdict, facts);
    step.name = output_->fileName();
    if (opened.outcome != JobOutcome::Stored) {
        step.what = What::Failed;
        step.end = opened;
        fail(step.end);
        return step;
    }
    if (beginSplit(verdict, facts, chance, owner)) {
        step.heldAtStart = split_->heldAtStart();
        return step;
    }
    if (!output_->isOpen() || verdict.verdict != Verdict::Append || !output_->plan().mapped)
        return step;
    // The file is open at its end: the part of the map that came would be
    // written there, after every byte of the resource.
    step.what = What::Failed;
    step.end = output_->failure().outcome != JobOutcome::Stored ? outputFailure()
                                                                : JobEnd{JobOutcome::Incomplete};
    fail(step.end);
    return step;
}

bool DownloadJob::beginSplit(const ResponseVerdict& verdict, const ResponseFacts& facts,
                             const std::function<SplitChance()>& chance, SplitOwner* owner)
{
    if (split_ || !owner || !output_->isOpen())
        return false;
    const RequestPlan& plan = output_->plan();
    // One connection and no map: nothing to look at (most downloads).
    if (spec_.connections <= 1 && !plan.mapped)
        return false;
    const SplitChance can = chance();
    // Only a plain GET is asked for again in parts.
    if (!can.live || !can.get || can.withBody)
        return false;
    RangeMap map;
    std::vector<ByteRange> ranges;
    if (verdict.verdict == Verdict::Append && plan.mapped) {
        // The own partial of a map: its missing parts, the first of which
        // this response brings.
        if (!output_->entry().rangeMap)
            return false;
        map = *output_->entry().rangeMap;
        ranges = map.missing();
    } else if ((verdict.verdict == Verdict::Write || verdict.verdict == Verdict::StartOver) &&
               facts.status == 200 && verdict.skip == 0 && plan.mode != OpenMode::Explicit &&
               !plan.fromPosition) {
        SplitInputs in;
        in.connections = spec_.connections;
        in.minSplitSize = spec_.minSplitSize;
        in.length = facts.contentLength;
        in.rangesAccepted = can.acceptRanges.trimmed() == QLatin1String("bytes");
        in.strongValidator = !facts.validator.isEmpty();
        in.encoded = facts.encoded;
        in.room = output_->room();
        if (connectionsFor(in) <= 1)
            return false;
        map = RangeMap(*facts.contentLength, facts.validator);
        ranges = {ByteRange{0, map.total(), 0}};
    } else {
        return false;
    }
    if (ranges.empty() || !output_->beginSplit(map))
        return false;
    const ByteRange first = ranges.front();
    ranges.erase(ranges.begin());
    SplitTransfer::Settings settings;
    settings.address = can.address;
    settings.maxConnections = spec_.connections;
    // The holes of a mapped file go in order over one connection when the
    // disk has no room for all of them.
    const std::optional<quint64> room = output_->room();
    if (room && map.total() - map.doneBytes() > *room)
        settings.maxConnections = 1;
    settings.minSplitSize = spec_.minSplitSize;
    settings.firstOpenEnded = plan.rangeLast == 0;
    split_ = std::make_unique<SplitTransfer>(*owner, *output_, map, settings);
    enter(JobState::Splitting);
    // A new file is split once its first connection shows it is worth it;
    // the holes of a mapped one are fetched at once.
    split_->start(first, std::move(ranges), !plan.mapped);
    return true;
}

bool DownloadJob::outputSettled() const
{
    return output_->settled();
}

DownloadJob::OpenStep DownloadJob::openAtFirstData(const QString& folder, const QString& name)
{
    OpenStep step;
    JobEnd opened;
    if (output_->inspected()) {
        // The request was planned (FTP's REST): the data starts where it asked,
        // as a 206 to that range would.
        const RequestPlan& plan = output_->plan();
        ResponseFacts facts;
        facts.status = plan.rangeStart > 0 || plan.mode == OpenMode::Continue ? 206 : 200;
        if (facts.status == 206)
            facts.rangeFirst = plan.rangeStart;
        const ResponseVerdict verdict = output_->judge(facts);
        opened = verdict.verdict == Verdict::Fail ? JobEnd{JobOutcome::Unplanned}
                                                  : output_->open(verdict, facts);
        step.fromStart = facts.status != 206;
    } else {
        // No response said which part of the resource comes: it is all of it.
        step.fromStart = true;
        opened = output_->openWhole(folder, name);
    }
    step.name = output_->fileName();
    step.opened = opened.outcome == JobOutcome::Stored;
    if (!step.opened)
        fail(opened);
    else if (state_ == JobState::Idle || state_ == JobState::Planned)
        enter(JobState::Receiving);
    return step;
}

bool DownloadJob::store(const char* data, quint64 length, bool toFile, QIODevice* memory)
{
    if (state_ == JobState::Restarting)
        return true;
    if (toFile && output_->isOpen()) {
        // What was written before a failed write stays for a later resume.
        switch (output_->write(data, length)) {
        case TransferOutput::WriteResult::Written:
            return true;
        case TransferOutput::WriteResult::Mismatch:
            // The file is not a part of this resource: it stays as it is.
            output_->retry(mismatchRetryMode(output_->plan()));
            enter(JobState::Restarting);
            return false;
        case TransferOutput::WriteResult::Failed:
            fail(outputFailure());
            return false;
        }
        return true;
    }
    if (length > 0 && memory) {
        memory->seek(memory->size());
        memory->write(data, static_cast<qint64>(length));
    }
    return true;
}

void DownloadJob::fail(JobEnd end)
{
    failure_ = end;
    if (state_ != JobState::Failed)
        enter(JobState::Failed);
}

void DownloadJob::failByOutput()
{
    fail(outputFailure());
}

JobEnd DownloadJob::outputFailure() const
{
    return output_->failure();
}

DownloadJob::Delivered DownloadJob::deliver(int id, const char* data, quint64 length)
{
    const SplitTransfer::DeliveryResult result = split_->deliver(id, data, length);
    if (result.what == SplitTransfer::Delivery::Failed) {
        fail(outputFailure());
        return {false, true, 0};
    }
    return {result.what == SplitTransfer::Delivery::More, false, result.written};
}

const QString& DownloadJob::doneText()
{
    return korva::doneText;
}

bool DownloadJob::splitTakesData(int id) const
{
    return split_ && split_->takesData(id);
}

void DownloadJob::splitConnectionStopped(int id, const ConnectionEnd& end)
{
    if (split_)
        split_->connectionStopped(id, end);
}

void DownloadJob::stopSplit()
{
    if (split_)
        split_->abortAll(SplitEnd::What::Stopped);
}

void DownloadJob::abortSplitByOutput()
{
    if (split_)
        split_->abortAll(SplitEnd::What::OutputFailed);
}

quint64 DownloadJob::splitTotal() const
{
    return split_ ? split_->heldAtStart() + split_->toFetch() : 0;
}

DownloadJob::Figures DownloadJob::figures(Report report, quint64 received, quint64 total,
                                          quint64 rangeBegin, const QDateTime& start,
                                          const QDateTime& dataStart, const QDateTime& now,
                                          const platform::FormatSettings& formats) const
{
    Figures out;
    out.elapsed = timeText(spanInDays(start, now), formats);
    switch (report) {
    case Report::Downloading: {
        // The counts are this request's; the resume offset makes them the
        // file's.
        DownloadingFigures f =
            downloadingFigures(received, total, rangeBegin, dataStart, now, formats);
        out.downloaded = std::move(f.downloaded);
        out.speed = std::move(f.speed);
        out.remaining = std::move(f.remainingTime);
        break;
    }
    case Report::Done:
        out.downloaded = korva::doneText;
        out.speed = doneSpeedText;
        out.remaining = doneRemainingTimeText;
        break;
    case Report::Other:
        break;
    }
    return out;
}

DownloadJob::Counts DownloadJob::splitCounts() const
{
    return split_ ? Counts{split_->delivered(), split_->toFetch()} : Counts{};
}

bool DownloadJob::restartDue(bool restRefused)
{
    // A server that cannot start where a continued file asked (FTP without
    // REST) is asked for the whole resource; the file is kept, as when its
    // bytes are not found repeated.
    if (restRefused && output_->plan().mode == OpenMode::Continue && !output_->retrying()) {
        output_->retry(mismatchRetryMode(output_->plan()));
        enter(JobState::Restarting);
    }
    return state_ == JobState::Restarting && ++restarts_ <= mostRestarts;
}

void DownloadJob::restart()
{
    enter(JobState::Idle);
    errorStatus_ = 0;
}

JobEnd DownloadJob::finish(bool timedOut, bool transportOk, bool toFile,
                           const std::function<bool()>& openAtFirstData)
{
    if (state_ == JobState::NothingToDo)
        return {JobOutcome::NothingToDo};
    JobEnd end{timedOut ? JobOutcome::TimedOut : JobOutcome::Transport};
    bool ok = transportOk && !timedOut;
    // A failed output ended the request: its cause is the end, whatever the
    // request reported after it was ended.
    if (state_ == JobState::Failed) {
        end = failure_;
        ok = false;
    }
    // No second request was left to make.
    if (state_ == JobState::Restarting) {
        end = {JobOutcome::Incomplete};
        ok = false;
    }
    if (!ok || state_ == JobState::NoBody)
        return end;
    // An empty resource without an HTTP response still gets its file.
    if (toFile && !openAtFirstData())
        return failure_;
    if (toFile && output_->endedWithinFile()) {
        output_->close();
        enter(JobState::NothingToDo);
        return {JobOutcome::NothingToDo};
    }
    // Fewer bytes than announced leave the partial file for a resume; a
    // split file is whole when its map is.
    const JobEnd finished = !toFile  ? JobEnd{JobOutcome::Stored}
                            : split_ ? output_->finishSplit(split_->written())
                                     : output_->finish();
    // A stored error answer still ends with its error.
    if (errorStatus_ != 0)
        return {JobOutcome::HttpStatus, errorStatus_};
    return finished;
}

void DownloadJob::close()
{
    output_->close();
}

} // namespace korva::core
