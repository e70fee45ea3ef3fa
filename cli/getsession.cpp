#include "getsession.h"

#include "addresscheck.h"
#include "addressname.h"
#include "bytestext.h"
#include "endkind.h"
#include "httpdate.h"
#include "httpoptions.h"
#include "iri.h"
#include "netoptions.h"
#include "outputfolder.h"
#include "outsidetext.h"
#include "timestamping.h"
#include "tryfailure.h"
#include "wgetnames.h"
#include "wgettexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korva::cli
{

namespace
{

// How long transfers get to notice a stop before the program ends anyway.
constexpr int interruptGraceMs = 1500;

// A path as the messages show it: without a leading "./".
QString withoutDot(const QString& path)
{
    return path.startsWith(QStringLiteral("./")) ? path.mid(2) : path;
}

// Whether url is an FTP address once qualified: only an address that begins
// with a scheme keeps it, and "ftp" is among those.
bool isFtpAddress(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    return colon > 0 &&
           QStringView(url).left(colon).compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0;
}

// What stat tells of path, whose text may carry bytes that are not UTF-8 (a
// name in another encoding); nothing when there is nothing there.
std::optional<struct stat> statOf(const QString& path)
{
    struct stat st {
    };
    if (::stat(platform::bytesFromText(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// The size of the file at path; 0 when there is none.
qint64 fileSize(const QString& path)
{
    const std::optional<struct stat> st = statOf(path);
    return st ? qint64(st->st_size) : 0;
}

// The statuses wget follows a Location for.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isRegularFile(const QString& path)
{
    const std::optional<struct stat> st = statOf(path);
    return st && S_ISREG(st->st_mode);
}

// The header lines of every request: the --header lines, and a form's type
// with a body that names none, as wget sends them (never on a GET).
QStringList requestHeaders(const GetOptions& o)
{
    QStringList headers = o.headers;
    const bool body =
        o.postDataSet || !o.postFile.isEmpty() || o.bodyDataSet || !o.bodyFile.isEmpty();
    const bool typed = std::any_of(headers.cbegin(), headers.cend(), [](const QString& line) {
        return line.trimmed().startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive);
    });
    if (body && !typed)
        headers.append(QStringLiteral("Content-Type: application/x-www-form-urlencoded"));
    return headers;
}

} // namespace

GetSession::GetSession(const GetOptions& options, ProgressPrinter& printer,
                       const net::NetSettings& run)
    : options_(options), printer_(printer)
{
    configure(run);
    core::JobQueue::Settings queue;
    queue.maxRunning = options_.jobs;
    queue.retry = options_.retry;
    queue_ = std::make_unique<core::JobQueue>(queue, static_cast<core::JobQueue::Runner&>(*this));
    interruptDeadline_.setSingleShot(true);
    connect(&interruptDeadline_, &QTimer::timeout, this, [this] {
        running_.clear();
        finishIfDone();
    });
}

GetSession::~GetSession() = default;

void GetSession::configure(const net::NetSettings& run)
{
    // Before -O below holds the run to one transfer at once: the rate's share
    // is that of the jobs asked for.
    netSettings_ = std::make_shared<const net::NetSettings>(withSessionOptions(run, options_));
    core::JobSpec& j = jobSpec_;
    folder_ = options_.directory;
    // Like wget: the name from the address's last segment, Content-Disposition
    // only when asked for, and a name that is taken gets ".1", ".2"...; -c
    // continues it.
    j.nameRule = AddressNameRule::Wget;
    j.contentDisposition = options_.contentDisposition;
    // The parser has refused a text wget refuses.
    j.restrictNames =
        parseRestrictFileNames(options_.restrictFileNames).value_or(RestrictFileNames{});
    j.defaultPage = options_.defaultPage;
    j.addressNameBytes = fileNameConverter(options_);
    j.trustServerNames = options_.trustServerNames;
    j.adjustExtension = options_.adjustExtension;
    j.connections = connectionsPerFile(options_);
    j.minSplitSize = options_.minSplitSize;
    j.freeNames = FreeNameStyle::NumberSuffix;
    // --start-pos wins over -c, as in wget: the part goes to a file of its own.
    j.continueExisting = options_.continuePartial && options_.startPosition < 0;
    j.startPosition = quint64(qMax<qint64>(0, options_.startPosition));
    j.keepErrorBody = options_.contentOnError;
    j.recordOrigin = options_.xattr;
    j.originReferrer = options_.referer;
    // The progress shown is korvalink-get's own: the figure texts are not made.
    j.progressFigures = false;
    if (!options_.outputDocument.isEmpty()) {
        // Several addresses go into the one file one after another, as wget
        // writes them.
        options_.jobs = 1;
        j.outputDocument = options_.outputDocument;
        const QFileInfo out(options_.outputDocument);
        folder_ = out.absolutePath();
        outputName_ = out.fileName();
    }
    core::TrySpec& t = trySpec_;
    t.headerLines = requestHeaders(options_);
    if (options_.postDataSet) {
        t.body = options_.postData.toUtf8();
        t.method = QStringLiteral("POST");
    }
    if (!options_.postFile.isEmpty()) {
        t.bodyFile = options_.postFile;
        t.method = QStringLiteral("POST");
    }
    // --body-data and --body-file go with --method's verb, as wget sends them.
    if (options_.bodyDataSet)
        t.body = options_.bodyData.toUtf8();
    if (!options_.bodyFile.isEmpty())
        t.bodyFile = options_.bodyFile;
    if (!options_.method.isEmpty())
        t.method = options_.method;
    // --spider asks for the head alone: nothing is saved.
    if (options_.spider)
        t.method = QStringLiteral("HEAD");
    // korvalink-get names itself in wget's form ("program/version"), unless
    // -U names another agent (or none, with an empty one).
    t.userAgent =
        options_.userAgentSet ? options_.userAgent : QStringLiteral("korvalink-get/0.1.0");
    t.skipCertificateChecks = !options_.checkCertificate;
    t.saveHeads = options_.saveHeaders;
}

void GetSession::start(const QStringList& urls)
{
    for (const QString& url : urls) {
        core::JobSpec jobSpec;
        jobSpec.url = url;
        queue_->add(std::move(jobSpec));
    }
    addressCount_ = int(urls.size());
    if (options_.spider)
        printer_.spiderBanner();
    queue_->run();
    finishIfDone();
}

bool GetSession::admit(const core::JobQueue::Job& job)
{
    if (const auto problem = addressProblem(job.jobSpec.url)) {
        printer_.addressError(job.jobSpec.url, *problem);
        finishOne(ExitStatus::Generic);
        return false;
    }
    return !keptByNoClobber(job.jobSpec.url);
}

void GetSession::drained()
{
    finishIfDone();
}

core::JobSpec GetSession::jobSpecFor(const QString& url) const
{
    core::JobSpec jobSpec = jobSpec_;
    jobSpec.url = url;
    jobSpec.net = netSettings_;
    return jobSpec;
}

core::TrySpec GetSession::trySpecFor(const QString& url, const TryData& next,
                                     const QString& replaced) const
{
    core::TrySpec trySpec = trySpec_;
    trySpec.folder = folderFor(url);
    // The form of an address with its bytes as given is saved under the name
    // its UTF-8 form gives, as wget names it.
    if (!outputName_.isEmpty())
        trySpec.fileName = outputName_;
    else if (next.pinnedName.isEmpty() && !next.utf8Form.isEmpty())
        trySpec.fileName = addressFileName(jobSpecFor(next.utf8Form));
    else
        trySpec.fileName = next.pinnedName;
    // --ftp-user and --ftp-password go before --user and --password for FTP,
    // --http-user and --http-password for HTTP; the try gives them to the
    // address's origin alone.
    const bool ftp = isFtpAddress(url);
    const QString& user = ftp ? options_.ftpUser : options_.httpUser;
    const QString& password = ftp ? options_.ftpPassword : options_.httpPassword;
    trySpec.user = !user.isEmpty() ? user : options_.user;
    trySpec.password = !password.isEmpty() ? password : options_.password;
    // -N asks for the file only when it changed since the local copy.
    if (const std::optional<struct stat> local =
            replaced.isEmpty() || !options_.ifModifiedSince ? std::nullopt : statOf(replaced))
        trySpec.headerLines.append(
            QStringLiteral("If-Modified-Since: ") +
            httpDate(QDateTime::fromSecsSinceEpoch(local->st_mtim.tv_sec, Qt::UTC)));
    // Without -c an existing file is kept and the download takes a free name;
    // a later try continues the file the first began, but a part from
    // --start-pos is fetched again over what its try began.
    const bool retry = !next.pinnedName.isEmpty();
    trySpec.existing = retry && options_.startPosition > 0 ? core::ExistingFile::StartOver
                       : options_.continuePartial || retry ? core::ExistingFile::ContinueIfProven
                                                           : core::ExistingFile::KeepAndRename;
    return trySpec;
}

bool GetSession::startTry(const core::JobQueue::Job& job)
{
    const QString& url = job.jobSpec.url;
    // What an earlier try left for this one; nothing for most first tries.
    TryData next = tries_.take(job.id);
    core::JobSpec jobSpec = jobSpecFor(url);
    if (!outputName_.isEmpty() && options_.outputDocument != QStringLiteral("-")) {
        // -O FILE: a later try of an address first takes back what the
        // earlier ones wrote of it.
        if (job.tryNumber == 1)
            next.outputSize = outputOpened_ ? fileSize(options_.outputDocument) : -1;
        else if (next.outputSize < 0)
            outputOpened_ = false;
        else
            ::truncate(platform::bytesFromText(options_.outputDocument).constData(),
                       next.outputSize);
        jobSpec.appendOutputDocument = outputOpened_;
    }
    // A later try continues the file its first try began once the bytes it
    // holds are found repeated, whatever proof the file carries (an FTP file
    // or a body of unknown length carries none).
    if (!next.pinnedName.isEmpty() && options_.startPosition < 0)
        jobSpec.continueExisting = true;
    // -N: a newer file replaces the local copy once it is complete.
    const QString replaced = timestampedFile(url);
    auto driver =
        std::make_unique<core::JobDriver>(jobSpec, trySpecFor(url, next, replaced), reservations_,
                                          static_cast<core::JobDriverListener&>(*this));
    core::JobDriver* key = driver.get();
    // A start that failed has already ended; a started one runs on (its
    // calls come later), whatever the others do.
    if (!driver->start()) {
        reportStartFailure(url, driver->end());
        return false;
    }
    Running r;
    r.driver = std::move(driver);
    r.job = job.id;
    r.address = url;
    r.tries = next;
    r.replaces = replaced;
    r.url = r.currentUrl = key->currentUrl();
    const QString shownUrl = r.url;
    running_.emplace(key, std::move(r));
    printer_.begin(key, shownUrl, isFtpAddress(url) ? shownPath(*key) : QString(), job.tryNumber);
    return true;
}

void GetSession::reportStartFailure(const QString& url, const core::DownloadEnd& end)
{
    if (const std::optional<QString> host = unresolvableHost(url);
        endKind(end) == EndKind::Unparsable && host) {
        // wget looks such a name up, in vain.
        printer_.begin(nullptr, url);
        printer_.resolveFailed(nullptr, *host);
        finishOne(ExitStatus::NetworkFailure);
        return;
    }
    if (end.ok()) {
        printer_.error(url, QStringLiteral("cannot start"));
        finishOne(ExitStatus::Generic);
        return;
    }
    // Nothing was connected or asked yet.
    FailureMessage message = failureMessage(failureFacts(url, end, false));
    message.stage = FailureStage::Reported;
    printer_.failed(nullptr, url, message, TryEnd::Final);
    finishOne(exitStatusFor(end));
}

QString GetSession::folderFor(const QString& url) const
{
    if (!outputName_.isEmpty())
        return folder_;
    const FolderOptions folders{options_.forceDirectories, options_.createDirectories,
                                options_.createHostDirectories, options_.protocolDirectories,
                                options_.cutDirs};
    const QString below =
        mirrorsAddress(folders) ? outputFolder(qualifiedAddress(url), folders) : QString();
    if (below.isEmpty())
        return options_.directory;
    return options_.directory == QStringLiteral(".") ? below
                                                     : joinOutputPath(options_.directory, below);
}

bool GetSession::keptByNoClobber(const QString& url)
{
    if (!options_.noClobber || !outputName_.isEmpty())
        return false;
    const QString name = addressFileName(jobSpecFor(url));
    const QString folder = folderFor(url);
    const QString path = folder == QStringLiteral(".") ? name : joinOutputPath(folder, name);
    if (!statOf(path))
        return false;
    printer_.notice(QStringLiteral("File ") + quotedName(path) +
                    QStringLiteral(" already there; not retrieving."));
    finishOne(ExitStatus::Success);
    return true;
}

void GetSession::jobConnected(core::JobDriver& driver)
{
    if (const auto it = running_.find(&driver); it != running_.end())
        it->second.connected = true;
}

void GetSession::jobRedirected(core::JobDriver& driver, const QString& address)
{
    const auto it = running_.find(&driver);
    if (it == running_.end())
        return;
    Running& r = it->second;
    r.currentUrl = address;
    r.responded = false;
    r.connected = false;
    printer_.redirected(&driver, headerValue(r.head, QStringLiteral("Location")), r.currentUrl);
}

void GetSession::jobHead(core::JobDriver& driver, const QString& head, const QString& requestHead)
{
    if (const auto it = running_.find(&driver); it != running_.end())
        reportResponse(driver, it->second, head, requestHead);
}

void GetSession::jobSaving(core::JobDriver& driver)
{
    const auto it = running_.find(&driver);
    if (it == running_.end())
        return;
    // FTP has no head: the connection is reported as the data begins.
    if (!it->second.responded)
        reportResponse(driver, it->second, {}, {});
    reportSaving(driver, it->second);
}

void GetSession::jobProgress(core::JobDriver& driver, quint64 done)
{
    const auto it = running_.find(&driver);
    if (it == running_.end())
        return;
    it->second.done = done;
    printer_.data(&driver, done);
}

void GetSession::reportResponse(const core::JobDriver& driver, Running& r, const QString& head,
                                const QString& request)
{
    r.responded = true;
    r.head = head;
    r.statusLine = firstLine(head);
    ResponseReport report;
    report.url = r.currentUrl;
    report.statusLine = r.statusLine;
    report.headers = head;
    report.request = request;
    printer_.responded(&driver, report);
}

bool GetSession::jobResponse(core::JobDriver& driver, int status)
{
    const auto it = running_.find(&driver);
    if (it == running_.end() || it->second.replaces.isEmpty())
        return true;
    Running& r = it->second;
    const std::optional<struct stat> local = statOf(r.replaces);
    if (!local || !keepsLocalFile(status, headerValue(r.head, QStringLiteral("Last-Modified")),
                                  headerValue(r.head, QStringLiteral("Content-Length")),
                                  {qint64(local->st_mtim.tv_sec), qint64(local->st_size)}))
        return true;
    r.keptLocal = true;
    return false;
}

void GetSession::reportSaving(const core::JobDriver& driver, Running& r)
{
    if (r.saving || options_.spider)
        return;
    r.saving = true;
    const quint64 start = driver.rangeBegin();
    r.done = start;
    // The -O file now holds this run's data: the next addresses add theirs.
    if (!options_.outputDocument.isEmpty())
        outputOpened_ = true;
    // Under -q nothing of the body's length, type or path shows: they are
    // not looked up.
    if (!printer_.showsSaving()) {
        printer_.saving(&driver, false, 0, start, {}, {}, r.statusLine.isEmpty());
        return;
    }
    const std::optional<quint64> contentLength = driver.contentLength();
    bool known = contentLength.has_value();
    quint64 length = contentLength.value_or(0);
    const QString type = driver.header(QStringLiteral("Content-Type"));
    // A file fetched in parts: the response brings one of them.
    if (const quint64 whole = driver.splitTotal()) {
        known = true;
        length = whole - start;
    }
    printer_.saving(&driver, known, start + length, start, type, shownPath(driver),
                    r.statusLine.isEmpty(), driver.responseCode() >= 400);
}

QString GetSession::timestampedFile(const QString& url) const
{
    if (!options_.timestamping || !outputName_.isEmpty())
        return {};
    const QString name = addressFileName(jobSpecFor(url));
    const QString folder = folderFor(url);
    const QString path = folder == QStringLiteral(".") ? name : joinOutputPath(folder, name);
    return isRegularFile(path) ? path : QString();
}

QString GetSession::finishFile(const core::JobDriver& driver, const Running& r)
{
    QString path = driver.filePath();
    // The newer file was written beside the old one: now it takes its place.
    if (!r.replaces.isEmpty() && path != r.replaces) {
        if (::rename(platform::bytesFromText(path).constData(),
                     platform::bytesFromText(r.replaces).constData()) != 0) {
            printer_.error(r.url, QStringLiteral("cannot replace ") + quotedName(r.replaces) +
                                      QStringLiteral(": ") + errnoText(errno));
            return {};
        }
        path = r.replaces;
    }
    if (!options_.useServerTimestamps)
        return path;
    // The server's Last-Modified becomes the file's time, as wget sets it.
    const QDateTime modified = parseHttpDate(headerValue(r.head, QStringLiteral("Last-Modified")));
    // One call on the name, which sets nothing through a link put there.
    if (modified.isValid()) {
        // Whole seconds rounded down, so that a date before 1970 keeps a
        // fraction from 0 to 999 ms.
        const qint64 ms = modified.toMSecsSinceEpoch();
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(seconds), long(ms - seconds * 1000) * 1000000L}};
        ::utimensat(AT_FDCWD, platform::bytesFromText(path).constData(), times,
                    AT_SYMLINK_NOFOLLOW);
    }
    return path;
}

QString GetSession::shownPath(const core::JobDriver& driver) const
{
    if (!options_.outputDocument.isEmpty())
        return options_.outputDocument;
    if (const auto it = running_.find(&driver);
        it != running_.end() && !it->second.replaces.isEmpty())
        return withoutDot(it->second.replaces);
    return withoutDot(driver.filePath());
}

void GetSession::jobEnded(core::JobDriver& sender, const core::DownloadEnd& end)
{
    auto it = running_.find(&sender);
    if (it == running_.end())
        return;
    // The driver lives on until this call is over.
    const Running r = std::move(it->second);
    running_.erase(it);
    const core::JobDriver& driver = *r.driver;
    // Only a redirect that failed may be one to plain http refused.
    const bool toPlainHttp =
        end.net.outcome == net::NetOutcome::RedirectFailed &&
        isPlainHttpRedirect(r.currentUrl, headerValue(r.head, QStringLiteral("Location")));
    ExitStatus status = interrupted_ ? ExitStatus::Interrupted : exitStatusFor(end, toPlainHttp);
    // How the try ended for the queue: a success but for a failure below.
    core::TryOutcome ended;
    if (r.keptLocal) {
        printer_.keptLocalFile(&driver, withoutDot(r.replaces), options_.ifModifiedSince);
        status = ExitStatus::Success;
    } else if (status == ExitStatus::Success && end.job.outcome == core::JobOutcome::NothingToDo) {
        printer_.forget(&driver);
        if (options_.verbose && !options_.quiet)
            printer_.notice(
                QStringLiteral("\n    The file is already fully retrieved; nothing to do.\n"));
    } else if (status == ExitStatus::Success && options_.spider) {
        printer_.spiderAnswer(&driver, r.currentUrl, r.head);
    } else if (status == ExitStatus::Success && end.noBody) {
        // 204, 205 or HEAD: nothing was saved, so nothing is announced.
        printer_.forget(&driver);
    } else if (status == ExitStatus::Success) {
        const quint64 bytes = qMax(r.done, driver.rangeBegin() + driver.bytesRead());
        const QString path = finishFile(driver, r);
        if (path.isEmpty())
            status = ExitStatus::FileError;
        // The path the file was finished at, as the messages show it.
        const QString shown = !options_.outputDocument.isEmpty() ? options_.outputDocument
                              : r.replaces.isEmpty()             ? withoutDot(path)
                                                                 : withoutDot(r.replaces);
        printer_.saved(&driver, r.currentUrl, shown, bytes);
        if (!std::exchange(saved_, true)) {
            firstSavedFile_ = path.isEmpty() ? driver.filePath() : path;
            firstSavedType_ = headerValue(r.head, QStringLiteral("Content-Type"));
        }
    } else if (interrupted_) {
        printer_.forget(&driver);
    } else if (!r.replaces.isEmpty() && tryOutcome(r, end).httpStatus == 304) {
        printer_.notModified(&driver, withoutDot(r.replaces));
        status = ExitStatus::Success;
    } else {
        // A server that refuses passive mode is asked again in active mode,
        // one that refuses to enter a folder for the file by its whole path
        // (either then serves every later FTP address too); no try is spent.
        // The mode the try went by decides: one that ran at the same time as
        // a try that changed the session's is asked again too.
        const net::NetSettingsPtr tried =
            driver.jobSpec().net ? driver.jobSpec().net : netSettings_;
        if (const FtpFallback fallback = ftpFallbackFor(end, *tried);
            fallback != FtpFallback::None && QUrl(r.currentUrl).scheme() == QStringLiteral("ftp")) {
            netSettings_ = withFtpFallback(*netSettings_, fallback);
            printer_.forget(&driver);
            tries_.insert(r.job, r.tries);
            queue_->repeatTry(r.job);
            finishIfDone();
            return;
        }
        ended = tryOutcome(r, end);
        const core::TryVerdict verdict = queue_->verdict(r.job, ended);
        reportFailure(driver, r, end,
                      verdict == core::TryVerdict::Retry    ? TryEnd::Retrying
                      : verdict == core::TryVerdict::GiveUp ? TryEnd::GivingUp
                                                            : TryEnd::Final);
        if (verdict == core::TryVerdict::Retry) {
            TryData next = r.tries;
            // The file this try began is continued by the next.
            if (r.saving && outputName_.isEmpty())
                next.pinnedName = driver.fileName();
            tries_.insert(r.job, next);
            queue_->tryEnded(r.job, ended);
            finishIfDone();
            return;
        }
        removeEmptyRefusal(driver, end);
        if (queueOriginalForm(r)) {
            queue_->tryEnded(r.job, ended);
            finishIfDone();
            return;
        }
        // A failure that tries could have mended is a network failure once
        // they are used up (a 504 included), as wget counts it.
        if (verdict == core::TryVerdict::GiveUp)
            status = ExitStatus::NetworkFailure;
    }
    finishOne(status);
    queue_->tryEnded(r.job, ended);
    finishIfDone();
}

core::TryOutcome GetSession::tryOutcome(const Running& r, const core::DownloadEnd& end) const
{
    core::TryOutcome outcome = tryOutcomeOf(end);
    outcome.httpStatus = endStatus(end);
    outcome.answered = r.responded;
    outcome.sentBody = options_.postDataSet || options_.bodyDataSet ||
                       !options_.postFile.isEmpty() || !options_.bodyFile.isEmpty();
    // Bytes that went to standard output cannot be taken back; a kept error
    // body is the answer, as wget takes it, not a failure to try again.
    outcome.unrepeatable = (r.saving && options_.outputDocument == QStringLiteral("-")) ||
                           (options_.contentOnError && outcome.httpStatus >= 400);
    return outcome;
}

void GetSession::reportFailure(const core::JobDriver& driver, const Running& r,
                               const core::DownloadEnd& end, TryEnd tryEnd)
{
    const QUrl url(r.currentUrl);
    const QString host = QStringLiteral("%1:%2").arg(
        url.host(), QString::number(url.port(defaultPort(url.scheme()))));
    const int status = endStatus(end);
    const EndKind kind = endKind(end);
    const void* key = &driver;
    if (kind == EndKind::TooManyRedirects) {
        printer_.redirectsExceeded(key, headerValue(r.head, QStringLiteral("Location")),
                                   options_.maxRedirect);
    } else if (status >= 400 && options_.spider && tryEnd == TryEnd::Final) {
        printer_.spiderMissing(key, r.currentUrl);
    } else if (status >= 300 && !r.statusLine.isEmpty() && tryEnd != TryEnd::Final) {
        printer_.statusFailed(key, tryEnd);
    } else if (status == 401 && !r.statusLine.isEmpty()) {
        printer_.authenticationFailed(key);
    } else if (isRedirectStatus(status) && !r.statusLine.isEmpty() &&
               headerValue(r.head, QStringLiteral("Location")).isEmpty()) {
        const QString line =
            QStringLiteral("ERROR: Redirection (%1) without location.\n").arg(status);
        printer_.failed(key, r.currentUrl,
                        {FailureStage::Reported, (options_.verbose && !options_.quiet
                                                      ? QStringLiteral("Location: unspecified\n")
                                                      : QString()) +
                                                     line},
                        TryEnd::Final);
    } else if (status >= 300 && !r.statusLine.isEmpty()) {
        QString reason = statusOfLine(r.statusLine).section(QLatin1Char(' '), 1);
        if (reason.isEmpty())
            reason = QStringLiteral("(no description)");
        printer_.httpError(key, r.currentUrl, status, reason);
    } else if (!r.responded && kind == EndKind::HostUnknown) {
        printer_.resolveFailed(key, url.host());
    } else if (!r.responded && kind == EndKind::Refused) {
        printer_.connectFailed(key, host, QStringLiteral("Connection refused"), tryEnd);
    } else if (!r.responded && r.connected && kind == EndKind::TimedOut) {
        printer_.headReadFailed(key, host, QStringLiteral("Connection timed out"), tryEnd);
    } else if (!r.responded && kind == EndKind::TimedOut) {
        printer_.connectFailed(key, host, QStringLiteral("Connection timed out"), tryEnd);
    } else if (kind == EndKind::NotFound && url.scheme() == QStringLiteral("ftp")) {
        printer_.forget(key);
        printer_.notice(QStringLiteral("No such file ") +
                        quotedName(url.fileName(QUrl::FullyDecoded)) + QStringLiteral(".\n"));
    } else if (r.saving && kind == EndKind::BrokenOff) {
        printer_.brokenOff(key, r.done, tryEnd);
    } else if (kind == EndKind::FileVanished) {
        // The file that vanished: -O's path as given, else the name written
        // (under -N the new file beside the old one, which stays).
        printer_.writeFailed(key,
                             options_.outputDocument.isEmpty() ? withoutDot(driver.filePath())
                                                               : options_.outputDocument,
                             QStringLiteral("the file was removed or replaced while it was being "
                                            "written"));
    } else if (r.saving && kind == EndKind::TimedOut) {
        printer_.brokenOff(key, r.done, tryEnd, QStringLiteral("Connection timed out"));
    } else if (r.saving && kind == EndKind::UndecodableBody) {
        // wget's words for a body its decoder refuses.
        printer_.brokenOff(key, r.done, tryEnd, errnoText(EINVAL));
    } else {
        FailureFacts facts = failureFacts(r.currentUrl, end, r.saving);
        facts.path = shownPath(driver);
        facts.answered = r.responded;
        facts.location = headerValue(r.head, QStringLiteral("Location"));
        // The file of an answer did not open: its length was not reported.
        if (r.responded && !r.saving && !r.statusLine.isEmpty()) {
            bool known = false;
            const quint64 length =
                headerValue(r.head, QStringLiteral("Content-Length")).toULongLong(&known);
            const QString type = headerValue(r.head, QStringLiteral("Content-Type"));
            facts.lengthLine = lengthLine(known, length, 0, escapedText(type));
        }
        printer_.failed(key, r.currentUrl, failureMessage(facts), tryEnd);
    }
}

void GetSession::removeEmptyRefusal(const core::JobDriver& driver, const core::DownloadEnd& end)
{
    // -O's file is the user's, opened before any answer, as wget opens it.
    if (!options_.contentOnError || !options_.outputDocument.isEmpty() || endStatus(end) != 401)
        return;
    // An error's body always goes to a file of its own making, so an empty
    // one holds nothing of anyone's.
    const QByteArray path = platform::bytesFromText(driver.filePath());
    struct stat st {
    };
    if (!path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0)
        ::unlink(path.constData());
}

bool GetSession::queueOriginalForm(const Running& r)
{
    const auto it = originalForms_.constFind(r.address);
    if (!r.tries.utf8Form.isEmpty() || it == originalForms_.constEnd())
        return false;
    // A new retrieval with its own tries, at once; the failed form counts
    // for nothing.
    core::JobSpec jobSpec;
    jobSpec.url = *it;
    tries_[queue_->addFirst(std::move(jobSpec))].utf8Form = r.address;
    return true;
}

FailureFacts GetSession::failureFacts(const QString& url, const core::DownloadEnd& end,
                                      bool saving) const
{
    FailureFacts facts;
    facts.end = end;
    facts.verbose = options_.verbose && !options_.quiet;
    facts.saving = saving;
    facts.url = url;
    facts.path = options_.outputDocument;
    facts.bodyFile = !options_.postFile.isEmpty() ? options_.postFile : options_.bodyFile;
    facts.crlFile = options_.crlFile;
    facts.pinnedKey = !options_.pinnedPublicKey.isEmpty();
    facts.time = QDateTime::currentDateTime();
    return facts;
}

void GetSession::finishOne(ExitStatus status)
{
    status_ = moreSerious(status_, status);
}

void GetSession::finishIfDone()
{
    if (finished_ || !running_.empty() || queue_->waitingCount() > 0)
        return;
    finished_ = true;
    printer_.redraw(true);
    printer_.summary(addressCount_);
    QMetaObject::invokeMethod(
        this, [this] { emit finished(exitCode(status_)); }, Qt::QueuedConnection);
}

void GetSession::interrupt()
{
    if (interrupted_)
        return;
    interrupted_ = true;
    status_ = ExitStatus::Interrupted;
    queue_->stop();
    // Each try ends from the event loop, keeping what it stored.
    std::vector<const core::JobDriver*> drivers;
    for (const auto& [driver, r] : running_)
        drivers.push_back(driver);
    for (const core::JobDriver* driver : drivers)
        if (const auto it = running_.find(driver); it != running_.end())
            it->second.driver->stop();
    interruptDeadline_.start(interruptGraceMs);
    finishIfDone();
}

} // namespace korva::cli
