#include "getsession.h"

#include "addresscheck.h"
#include "bytestext.h"
#include "freenames.h"
#include "httpdate.h"
#include "httpoptions.h"
#include "iri.h"
#include "netoptions.h"
#include "outputfolder.h"
#include "outsidetext.h"
#include "safenames.h"
#include "texts.h"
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

namespace korva::cli
{

namespace
{

// How long transfers get to notice a stop before the program ends anyway.
constexpr int interruptGraceMs = 1500;

TBindVerbOption verbFor(const QString& method)
{
    if (method == "GET")
        return TBindVerbOption::Get;
    if (method == "POST")
        return TBindVerbOption::Post;
    if (method == "PUT")
        return TBindVerbOption::Put;
    return TBindVerbOption::Custom;
}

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

// The header block with its first line (the agent line) replaced by agent.
QString withAgent(const QString& block, const QString& agent)
{
    const qsizetype end = block.indexOf(QStringLiteral("\r\n"));
    return agent + (end < 0 ? QStringLiteral("\r\n") : block.mid(end));
}

} // namespace

GetSession::GetSession(const GetOptions& options, ProgressPrinter& printer,
                       const net::NetSettings& run)
    : options_(options), printer_(printer), downloader_(std::make_unique<TDownloader>())
{
    configure(run);
    connectEvents();
    downloader_->Loaded();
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
    TDownloader& d = *downloader_;
    // Before -O below holds the run to one transfer at once: the rate's share
    // is that of the jobs asked for.
    d.NetSettings = std::make_shared<const net::NetSettings>(withSessionOptions(run, options_));
    d.DownloadMethod = TDownloadMethod::dlFile;
    d.DownloadDir = options_.directory;
    // Like wget: the name from the address's last segment, Content-Disposition
    // only when asked for, and a name that is taken gets ".1", ".2"...; -c
    // continues it.
    d.NameRule = AddressNameRule::Wget;
    d.ContentDisposition = options_.contentDisposition;
    // The parser has refused a text wget refuses.
    d.RestrictNames =
        parseRestrictFileNames(options_.restrictFileNames).value_or(RestrictFileNames{});
    d.DefaultPage = options_.defaultPage;
    d.AddressNameBytes = fileNameConverter(options_);
    d.TrustServerNames = options_.trustServerNames;
    d.AdjustExtension = options_.adjustExtension;
    d.Connections = connectionsPerFile(options_);
    d.MinSplitSize = options_.minSplitSize;
    d.FreeNames = FreeNameStyle::NumberSuffix;
    // --start-pos wins over -c, as in wget: the part goes to a file of its own.
    d.ContinueExisting = options_.continuePartial && options_.startPosition < 0;
    d.StartPosition = quint64(qMax<qint64>(0, options_.startPosition));
    d.KeepErrorBody = options_.contentOnError;
    d.RecordOrigin = options_.xattr;
    d.OriginReferrer = options_.referer;
    if (!options_.outputDocument.isEmpty()) {
        // Several addresses go into the one file one after another, as wget
        // writes them.
        options_.jobs = 1;
        d.OutputDocument = options_.outputDocument;
        const QFileInfo out(options_.outputDocument);
        d.DownloadDir = out.absolutePath();
        outputName_ = out.fileName();
    }
    d.AdditionalHeader = requestHeaders(options_);
    d.UserName = options_.user;
    d.Password = options_.password;
    if (options_.postDataSet) {
        d.PostData = options_.postData;
        d.setMethod(TBindVerbOption::Post);
    }
    if (!options_.postFile.isEmpty()) {
        d.PutFileName = options_.postFile;
        d.setMethod(TBindVerbOption::Post);
    }
    // --body-data and --body-file go with --method's verb, as wget sends them.
    if (options_.bodyDataSet)
        d.PostData = options_.bodyData;
    if (!options_.bodyFile.isEmpty())
        d.PutFileName = options_.bodyFile;
    if (!options_.method.isEmpty()) {
        d.setMethod(verbFor(options_.method));
        d.CustomVerb = options_.method;
    }
    // --spider asks for the head alone: nothing is saved.
    if (options_.spider) {
        d.setMethod(TBindVerbOption::Custom);
        d.CustomVerb = QStringLiteral("HEAD");
    }
    if (!options_.proxy.isEmpty()) {
        const qsizetype colon = options_.proxy.lastIndexOf(':');
        d.ProxySettings.AutoLoadProxy = true;
        d.ProxySettings.Server = options_.proxy.left(colon);
        d.ProxySettings.Port = options_.proxy.mid(colon + 1).toInt();
    }
}

void GetSession::connectEvents()
{
    TDownloader& d = *downloader_;
    d.OnComplete = [this](TBSCB* sender, const TMemoryStreamPtr&, HRESULT result) {
        onComplete(sender, result);
    };
    // The progress shown is korvalink-get's own: the component's figure texts
    // are not made.
    d.ProgressFigures = false;
    d.OnProgress = [this](TBSCB* sender, quint64 done, quint64, ULONG code, LPCWSTR text,
                          const QString&, const QString&, const QString&, const QString&,
                          const QString&) { onProgress(sender, done, code, text); };
    d.OnResponseHead = [this](TBSCB* sender, DWORD, const QString& response,
                              const QString& request) {
        auto it = running_.find(sender);
        if (it != running_.end())
            reportResponse(*it, response, request);
    };
    d.OnResponse = [this](TBSCB* sender, DWORD code, LPCWSTR, LPCWSTR, LPWSTR&) {
        return keepLocalFile(sender, code);
    };
    d.OnResume = [this](TBSCB* sender, const QString&, DWORD& action) {
        // Without -c an existing file is kept and the download takes a free
        // name; a later try continues the file the first began.
        const auto it = running_.constFind(sender);
        const bool retry = it != running_.constEnd() && !it->tries.pinnedName.isEmpty();
        // A part from --start-pos is fetched again over what its try began.
        if (retry && options_.startPosition > 0)
            action = 1;
        else
            action = options_.continuePartial || retry ? 0 : 3;
    };
    d.OnBinding = [this](TBSCB*& sender, bool&) {
        if (!outputName_.isEmpty())
            sender->SetFileName(outputName_);
        else if (!pinnedName_.isEmpty())
            sender->SetFileName(pinnedName_);
    };
    d.OnSecurityProblem = [this](TBSCB*, DWORD) {
        return options_.checkCertificate ? E_ABORT : S_OK;
    };
    // korvalink-get names itself in wget's form ("program/version"), unless
    // -U names another agent (or none, with an empty one).
    d.OnBeginningTransaction = [this](TBSCB*, LPCWSTR, LPCWSTR, DWORD, LPWSTR& headers) {
        const QString block = headers ? QString::fromUtf16(headers) : QString();
        CoTaskMemFree(headers);
        const QString agent =
            options_.userAgentSet ? options_.userAgent : QStringLiteral("korvalink-get/0.1.0");
        headers = coTaskStrDupUtf8(withAgent(block, agent).toUtf8().constData());
        return S_OK;
    };
    if (!options_.checkCertificate) {
        TBindInfoOptions withoutChecks = d.options();
        d.setOptions(withoutChecks.insert(TBindInfoOption::IgnoreSecurityProblem));
    }
    if (options_.saveHeaders)
        saveResponseHeads(d);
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

bool GetSession::startTry(const core::JobQueue::Job& job)
{
    const QString& url = job.jobSpec.url;
    // What an earlier try left for this one; nothing for most first tries.
    TryData next = tries_.take(job.id);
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
        downloader_->AppendOutputDocument = outputOpened_;
    }
    startFailure_ = S_OK;
    // The component hands its folder to each transfer as it starts.
    downloader_->DownloadDir = folderFor(url);
    // The form of an address with its bytes as given is saved under the name
    // its UTF-8 form gives, as wget names it.
    const QString name = next.pinnedName.isEmpty() && !next.utf8Form.isEmpty()
                             ? downloader_->addressFileName(downloader_->QualifyUrl(next.utf8Form))
                             : next.pinnedName;
    pinnedName_ = name;
    // -N asks for the file only when it changed since the local copy, which
    // a newer one replaces once it is complete.
    const QString replaced = timestampedFile(url);
    const QStringList headers = downloader_->AdditionalHeader;
    // --ftp-user and --ftp-password go before --user and --password for FTP,
    // --http-user and --http-password for HTTP; the component gives them to
    // the address's origin alone.
    const bool ftp = isFtpAddress(url);
    const QString& user = ftp ? options_.ftpUser : options_.httpUser;
    const QString& password = ftp ? options_.ftpPassword : options_.httpPassword;
    downloader_->UserName = !user.isEmpty() ? user : options_.user;
    downloader_->Password = !password.isEmpty() ? password : options_.password;
    if (const std::optional<struct stat> local =
            replaced.isEmpty() || !options_.ifModifiedSince ? std::nullopt : statOf(replaced))
        downloader_->AdditionalHeader.append(
            QStringLiteral("If-Modified-Since: ") +
            httpDate(QDateTime::fromSecsSinceEpoch(local->st_mtim.tv_sec, Qt::UTC)));
    // A later try continues the file its first try began once the bytes it
    // holds are found repeated, whatever proof the file carries (an FTP file
    // or a body of unknown length carries none).
    const bool continueAsked = downloader_->ContinueExisting;
    if (!next.pinnedName.isEmpty() && options_.startPosition < 0)
        downloader_->ContinueExisting = true;
    ComPtr<TBSCB> transfer = downloader_->StartDownload(url);
    downloader_->ContinueExisting = continueAsked;
    downloader_->AdditionalHeader = headers;
    pinnedName_.clear();
    // A start that failed has already made its final report; a started one
    // runs on (its callbacks come later), whatever the others do.
    if (!transfer || !downloader_->isRunning(transfer.get())) {
        if (const std::optional<QString> host = unresolvableHost(url);
            startFailure_ == MK_E_SYNTAX && host) {
            // wget looks such a name up, in vain.
            printer_.begin(nullptr, url);
            printer_.resolveFailed(nullptr, *host);
            finishOne(ExitStatus::NetworkFailure);
            return false;
        }
        if (FAILED(startFailure_)) {
            // Nothing was connected or asked yet.
            FailureMessage message = failureMessage(failureFacts(url, startFailure_, false));
            message.stage = FailureStage::Reported;
            printer_.failed(nullptr, url, message, TryEnd::Final);
        } else {
            printer_.error(url, QStringLiteral("cannot start"));
        }
        finishOne(FAILED(startFailure_) ? exitStatusFor(startFailure_, 0) : ExitStatus::Generic);
        return false;
    }
    if (!outputName_.isEmpty())
        transfer->SetFileName(outputName_);
    else if (!name.isEmpty())
        transfer->SetFileName(name);
    Running r;
    r.transfer = transfer;
    r.job = job.id;
    r.address = url;
    r.tries = next;
    r.replaces = replaced;
    r.url = r.currentUrl = downloader_->url();
    const QString shownUrl = r.url;
    running_.insert(transfer.get(), std::move(r));
    printer_.begin(transfer.get(), shownUrl, ftp ? shownPath(transfer.get()) : QString(),
                   job.tryNumber);
    return true;
}

QString GetSession::folderFor(const QString& url) const
{
    if (!outputName_.isEmpty())
        return downloader_->DownloadDir;
    const FolderOptions folders{options_.forceDirectories, options_.createDirectories,
                                options_.createHostDirectories, options_.protocolDirectories,
                                options_.cutDirs};
    const QString below =
        mirrorsAddress(folders) ? outputFolder(downloader_->QualifyUrl(url), folders) : QString();
    if (below.isEmpty())
        return options_.directory;
    return options_.directory == QStringLiteral(".") ? below
                                                     : joinOutputPath(options_.directory, below);
}

bool GetSession::keptByNoClobber(const QString& url)
{
    if (!options_.noClobber || !outputName_.isEmpty())
        return false;
    const QString name = downloader_->addressFileName(downloader_->QualifyUrl(url));
    const QString folder = folderFor(url);
    const QString path = folder == QStringLiteral(".") ? name : joinOutputPath(folder, name);
    if (!statOf(path))
        return false;
    printer_.notice(QStringLiteral("File ") + quotedName(path) +
                    QStringLiteral(" already there; not retrieving."));
    finishOne(ExitStatus::Success);
    return true;
}

void GetSession::onProgress(TBSCB* sender, quint64 done, ULONG code, LPCWSTR statusText)
{
    auto it = running_.find(sender);
    // A transfer that fails while it starts reports its result as the code.
    if (it == running_.end() && FAILED(static_cast<HRESULT>(code)))
        startFailure_ = static_cast<HRESULT>(code);
    if (it == running_.end())
        return;
    Running& r = it.value();
    if (code == BINDSTATUS_SENDINGREQUEST) {
        r.connected = true;
    } else if (code == BINDSTATUS_REDIRECTING) {
        r.currentUrl = statusText ? QString::fromUtf16(statusText) : QString();
        r.responded = false;
        r.connected = false;
        printer_.redirected(sender, headerValue(r.head, QStringLiteral("Location")), r.currentUrl);
    } else if (code == BINDSTATUS_BEGINDOWNLOADDATA) {
        // FTP has no head: the connection is reported as the data begins.
        if (!r.responded)
            reportResponse(r, {}, {});
        reportSaving(sender, r);
    } else if (code == BINDSTATUS_DOWNLOADINGDATA) {
        r.done = done;
        printer_.data(sender, done);
    }
}

void GetSession::reportResponse(Running& r, const QString& head, const QString& request)
{
    r.responded = true;
    r.head = head;
    r.statusLine = firstLine(head);
    ResponseReport report;
    report.url = r.currentUrl;
    report.statusLine = r.statusLine;
    report.headers = head;
    report.request = request;
    printer_.responded(r.transfer.get(), report);
}

HRESULT GetSession::keepLocalFile(TBSCB* sender, DWORD code)
{
    const auto it = running_.find(sender);
    if (it == running_.end() || it->replaces.isEmpty())
        return S_OK;
    const std::optional<struct stat> local = statOf(it->replaces);
    if (!local || !keepsLocalFile(int(code), headerValue(it->head, QStringLiteral("Last-Modified")),
                                  headerValue(it->head, QStringLiteral("Content-Length")),
                                  {qint64(local->st_mtim.tv_sec), qint64(local->st_size)}))
        return S_OK;
    // No file is opened for the answer, and the abort leaves its body unread.
    it->keptLocal = true;
    sender->SetFileName(QString());
    return E_ABORT;
}

void GetSession::reportSaving(TBSCB* sender, Running& r)
{
    if (r.saving || options_.spider)
        return;
    r.saving = true;
    const quint64 start = sender->info().RangeBegin;
    r.done = start;
    // The -O file now holds this run's data: the next addresses add theirs.
    if (!options_.outputDocument.isEmpty())
        outputOpened_ = true;
    // Under -q nothing of the body's length, type or path shows: they are
    // not looked up.
    if (!printer_.showsSaving()) {
        printer_.saving(sender, false, 0, start, {}, {}, r.statusLine.isEmpty());
        return;
    }
    quint64 length = 0;
    bool known = sender->QueryInfoNumber(HTTP_QUERY_CONTENT_LENGTH, length);
    QString type;
    sender->QueryInfoText(HTTP_QUERY_CONTENT_TYPE, type);
    // A file fetched in parts: the response brings one of them.
    if (const quint64 whole = sender->splitTotal()) {
        known = true;
        length = whole - start;
    }
    printer_.saving(sender, known, start + length, start, type, shownPath(sender),
                    r.statusLine.isEmpty(), sender->responseCode() >= 400);
}

QString GetSession::timestampedFile(const QString& url) const
{
    if (!options_.timestamping || !outputName_.isEmpty())
        return {};
    const QString name = downloader_->addressFileName(downloader_->QualifyUrl(url));
    const QString folder = folderFor(url);
    const QString path = folder == QStringLiteral(".") ? name : joinOutputPath(folder, name);
    return isRegularFile(path) ? path : QString();
}

QString GetSession::finishFile(TBSCB* sender, const Running& r)
{
    QString path = sender->FullFileName();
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

QString GetSession::shownPath(TBSCB* sender) const
{
    if (!options_.outputDocument.isEmpty())
        return options_.outputDocument;
    if (const auto it = running_.constFind(sender);
        it != running_.constEnd() && !it->replaces.isEmpty())
        return withoutDot(it->replaces);
    return withoutDot(sender->FullFileName());
}

void GetSession::onComplete(TBSCB* sender, HRESULT result)
{
    auto it = running_.find(sender);
    if (it == running_.end())
        return;
    const Running r = std::move(it.value());
    running_.erase(it);
    const DWORD code = sender->responseCode();
    ExitStatus status = interrupted_ ? ExitStatus::Interrupted : exitStatusFor(result, code);
    // How the try ended for the queue: a success but for a failure below.
    core::TryOutcome ended;
    if (r.keptLocal) {
        printer_.keptLocalFile(sender, withoutDot(r.replaces), options_.ifModifiedSince);
        status = ExitStatus::Success;
    } else if (status == ExitStatus::Success && sender->outcome() == TransferOutcome::NothingToDo) {
        printer_.forget(sender);
        if (options_.verbose && !options_.quiet)
            printer_.notice(
                QStringLiteral("\n    The file is already fully retrieved; nothing to do.\n"));
    } else if (status == ExitStatus::Success && options_.spider) {
        printer_.spiderAnswer(sender, r.currentUrl, r.head);
    } else if (status == ExitStatus::Success && sender->outcome() == TransferOutcome::NoBody) {
        // 204, 205 or HEAD: nothing was saved, so nothing is announced.
        printer_.forget(sender);
    } else if (status == ExitStatus::Success) {
        const quint64 bytes = qMax(r.done, sender->info().RangeBegin + sender->bytesRead());
        const QString path = finishFile(sender, r);
        if (path.isEmpty())
            status = ExitStatus::FileError;
        // The path the file was finished at, as the messages show it.
        const QString shown = !options_.outputDocument.isEmpty() ? options_.outputDocument
                              : r.replaces.isEmpty()             ? withoutDot(path)
                                                                 : withoutDot(r.replaces);
        printer_.saved(sender, r.currentUrl, shown, bytes);
        savedFiles_.append(path.isEmpty() ? sender->FullFileName() : path);
        savedTypes_.append(headerValue(r.head, QStringLiteral("Content-Type")));
    } else if (interrupted_) {
        printer_.forget(sender);
    } else if (!r.replaces.isEmpty() && tryOutcome(sender, r, result).httpStatus == 304) {
        printer_.notModified(sender, withoutDot(r.replaces));
        status = ExitStatus::Success;
    } else {
        // A server that refuses passive mode is asked again in active mode,
        // one that refuses to enter a folder for the file by its whole path
        // (either then serves every later FTP address too); no try is spent.
        // The mode the try went by decides: one that ran at the same time as
        // a try that changed the session's is asked again too.
        if (const FtpFallback fallback = ftpFallbackFor(result, *triedSettings(sender));
            fallback != FtpFallback::None && QUrl(r.currentUrl).scheme() == QStringLiteral("ftp")) {
            downloader_->NetSettings = withFtpFallback(*downloader_->NetSettings, fallback);
            printer_.forget(sender);
            tries_.insert(r.job, r.tries);
            queue_->repeatTry(r.job);
            finishIfDone();
            return;
        }
        ended = tryOutcome(sender, r, result);
        const core::TryVerdict verdict = queue_->verdict(r.job, ended);
        reportFailure(sender, r, result,
                      verdict == core::TryVerdict::Retry    ? TryEnd::Retrying
                      : verdict == core::TryVerdict::GiveUp ? TryEnd::GivingUp
                                                            : TryEnd::Final);
        if (verdict == core::TryVerdict::Retry) {
            TryData next = r.tries;
            // The file this try began is continued by the next.
            if (r.saving && outputName_.isEmpty())
                next.pinnedName = sender->info().FileName;
            tries_.insert(r.job, next);
            queue_->tryEnded(r.job, ended);
            finishIfDone();
            return;
        }
        removeEmptyRefusal(sender, result);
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

net::NetSettingsPtr GetSession::triedSettings(TBSCB* sender) const
{
    net::NetSettingsPtr tried;
    if (FAILED(sender->GetNetSettings(&tried)) || !tried)
        tried = downloader_->NetSettings;
    return tried;
}

core::TryOutcome GetSession::tryOutcome(TBSCB* sender, const Running& r, HRESULT result) const
{
    core::TryOutcome outcome = tryOutcomeOf(result);
    outcome.httpStatus =
        isHttpStatusResult(result) ? httpStatusOfResult(result) : int(sender->responseCode());
    outcome.answered = r.responded;
    outcome.sentBody = options_.postDataSet || options_.bodyDataSet ||
                       !options_.postFile.isEmpty() || !options_.bodyFile.isEmpty();
    // Bytes that went to standard output cannot be taken back; a kept error
    // body is the answer, as wget takes it, not a failure to try again.
    outcome.unrepeatable = (r.saving && options_.outputDocument == QStringLiteral("-")) ||
                           (options_.contentOnError && outcome.httpStatus >= 400);
    return outcome;
}

void GetSession::reportFailure(TBSCB* sender, const Running& r, HRESULT result, TryEnd end)
{
    const DWORD code = sender->responseCode();
    const QUrl url(r.currentUrl);
    const QString host = QStringLiteral("%1:%2").arg(
        url.host(), QString::number(url.port(defaultPort(url.scheme()))));
    const int status = isHttpStatusResult(result) ? httpStatusOfResult(result) : int(code);
    if (result == resultTooManyRedirects) {
        printer_.redirectsExceeded(sender, headerValue(r.head, QStringLiteral("Location")),
                                   options_.maxRedirect);
    } else if (status >= 400 && options_.spider && end == TryEnd::Final) {
        printer_.spiderMissing(sender, r.currentUrl);
    } else if (status >= 300 && !r.statusLine.isEmpty() && end != TryEnd::Final) {
        printer_.statusFailed(sender, end);
    } else if (status == 401 && !r.statusLine.isEmpty()) {
        printer_.authenticationFailed(sender);
    } else if (isRedirectStatus(status) && !r.statusLine.isEmpty() &&
               headerValue(r.head, QStringLiteral("Location")).isEmpty()) {
        const QString line =
            QStringLiteral("ERROR: Redirection (%1) without location.\n").arg(status);
        printer_.failed(sender, r.currentUrl,
                        {FailureStage::Reported, (options_.verbose && !options_.quiet
                                                      ? QStringLiteral("Location: unspecified\n")
                                                      : QString()) +
                                                     line},
                        TryEnd::Final);
    } else if (status >= 300 && !r.statusLine.isEmpty()) {
        QString reason = statusOfLine(r.statusLine).section(QLatin1Char(' '), 1);
        if (reason.isEmpty())
            reason = QStringLiteral("(no description)");
        printer_.httpError(sender, r.currentUrl, status, reason);
    } else if (!r.responded && result == INET_E_RESOURCE_NOT_FOUND) {
        printer_.resolveFailed(sender, url.host());
    } else if (!r.responded && result == INET_E_CANNOT_CONNECT) {
        printer_.connectFailed(sender, host, QStringLiteral("Connection refused"), end);
    } else if (!r.responded && r.connected && result == INET_E_CONNECTION_TIMEOUT) {
        printer_.headReadFailed(sender, host, QStringLiteral("Connection timed out"), end);
    } else if (!r.responded && result == INET_E_CONNECTION_TIMEOUT) {
        printer_.connectFailed(sender, host, QStringLiteral("Connection timed out"), end);
    } else if (result == INET_E_OBJECT_NOT_FOUND && url.scheme() == QStringLiteral("ftp")) {
        printer_.forget(sender);
        printer_.notice(QStringLiteral("No such file ") +
                        quotedName(url.fileName(QUrl::FullyDecoded)) + QStringLiteral(".\n"));
    } else if (r.saving && result == INET_E_DOWNLOAD_FAILURE) {
        printer_.brokenOff(sender, r.done, end);
    } else if (result == resultFileVanished) {
        // The file that vanished: -O's path as given, else the name written
        // (under -N the new file beside the old one, which stays).
        printer_.writeFailed(sender,
                             options_.outputDocument.isEmpty() ? withoutDot(sender->FullFileName())
                                                               : options_.outputDocument,
                             QStringLiteral("the file was removed or replaced while it was being "
                                            "written"));
    } else if (r.saving && result == INET_E_CONNECTION_TIMEOUT) {
        printer_.brokenOff(sender, r.done, end, QStringLiteral("Connection timed out"));
    } else if (r.saving && result == resultUndecodableBody) {
        // wget's words for a body its decoder refuses.
        printer_.brokenOff(sender, r.done, end, errnoText(EINVAL));
    } else {
        FailureFacts facts = failureFacts(r.currentUrl, result, r.saving);
        facts.path = shownPath(sender);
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
        printer_.failed(sender, r.currentUrl, failureMessage(facts), end);
    }
}

void GetSession::removeEmptyRefusal(TBSCB* sender, HRESULT result)
{
    // -O's file is the user's, opened before any answer, as wget opens it.
    const int status =
        isHttpStatusResult(result) ? httpStatusOfResult(result) : int(sender->responseCode());
    if (!options_.contentOnError || !options_.outputDocument.isEmpty() || status != 401)
        return;
    // An error's body always goes to a file of its own making, so an empty
    // one holds nothing of anyone's.
    const QByteArray path = platform::bytesFromText(sender->FullFileName());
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

FailureFacts GetSession::failureFacts(const QString& url, HRESULT result, bool saving) const
{
    FailureFacts facts;
    facts.result = result;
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
    if (finished_ || !running_.isEmpty() || queue_->waitingCount() > 0)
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
    downloader_->Stop();
    interruptDeadline_.start(interruptGraceMs);
    finishIfDone();
}

} // namespace korva::cli
