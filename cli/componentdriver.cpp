#include "componentdriver.h"

#include "downloader.h"
#include "jobdriver.h"
#include "lasterror.h"
#include "urlmon.h"

#include <QHash>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace korva
{

namespace cli
{

namespace
{

// A request that ended as libcurl ended it.
net::NetResult curlEnd(CURLcode code, bool readingHead = false)
{
    net::NetResult result = net::NetResult::of(net::NetOutcome::CurlFailure, code);
    result.readingHead = readingHead;
    return result;
}

struct NetMapping {
    HRESULT result;
    net::NetResult net;
};

// The request's end behind each result code of the binding: the first libcurl
// code (or outcome) that the binding turns into it.
const NetMapping netMappings[] = {
    {INET_E_RESOURCE_NOT_FOUND, curlEnd(CURLE_COULDNT_RESOLVE_HOST)},
    {INET_E_CANNOT_CONNECT, curlEnd(CURLE_COULDNT_CONNECT)},
    {INET_E_CONNECTION_TIMEOUT, curlEnd(CURLE_OPERATION_TIMEDOUT)},
    {INET_E_DOWNLOAD_FAILURE, curlEnd(CURLE_PARTIAL_FILE)},
    {INET_E_OBJECT_NOT_FOUND, curlEnd(CURLE_REMOTE_FILE_NOT_FOUND)},
    {INET_E_AUTHENTICATION_REQUIRED, curlEnd(CURLE_LOGIN_DENIED)},
    {INET_E_UNKNOWN_PROTOCOL, curlEnd(CURLE_UNSUPPORTED_PROTOCOL)},
    {INET_E_INVALID_URL, curlEnd(CURLE_URL_MALFORMAT)},
    {resultServerRefused, curlEnd(CURLE_FTP_WEIRD_PASV_REPLY)},
    {resultFolderRefused, curlEnd(CURLE_REMOTE_ACCESS_DENIED)},
    {resultRestRefused, curlEnd(CURLE_FTP_COULDNT_USE_REST)},
    {INET_E_SECURITY_PROBLEM, curlEnd(CURLE_SSL_CACERT_BADFILE)},
    {E_INVALIDARG, curlEnd(CURLE_SSL_CRL_BADFILE)},
    {resultTlsFailed, curlEnd(CURLE_SSL_CONNECT_ERROR)},
    {resultMalformedResponse, curlEnd(CURLE_WEIRD_SERVER_REPLY, true)},
    {resultHeaderTooLarge, net::NetResult::of(net::NetOutcome::HeaderTooLarge)},
    {resultUndecodableBody, net::NetResult::of(net::NetOutcome::UndecodableBody)},
    {INET_E_REDIRECT_FAILED, net::NetResult::of(net::NetOutcome::RedirectFailed)},
    // A redirect from https to plain http that was refused: the command line
    // tells it from the addresses.
    {static_cast<HRESULT>(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR),
     net::NetResult::of(net::NetOutcome::RedirectFailed)},
    {resultTooManyRedirects, net::NetResult::of(net::NetOutcome::TooManyRedirects)},
    // The transfer was stopped (or a handler aborted it).
    {E_ABORT, curlEnd(CURLE_ABORTED_BY_CALLBACK)},
};

struct CertificateMapping {
    DWORD problem;
    net::CertificateProblem certificate;
};

constexpr CertificateMapping certificateMappings[] = {
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, net::CertificateProblem::HostName},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, net::CertificateProblem::Date},
    {ERROR_INTERNET_SEC_CERT_REVOKED, net::CertificateProblem::Revoked},
    {ERROR_INTERNET_INVALID_CA, net::CertificateProblem::Authority},
    {ERROR_INTERNET_SEC_CERT_ERRORS, net::CertificateProblem::Other},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED, net::CertificateProblem::Other},
};

struct ReadMapping {
    DWORD error;
    int err;
};

// A request body file that could not be read, as the errno it stands for.
constexpr ReadMapping readMappings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_READ_FAULT, EIO},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
};

core::DownloadEnd failureEnd(HRESULT result)
{
    core::DownloadEnd end;
    if (result == MK_E_SYNTAX) {
        end.startFailure = core::StartFailure::Unparsable;
        return end;
    }
    for (const ReadMapping& m : readMappings) {
        if (result == hresultFromSystemError(m.error)) {
            end.startFailure = core::StartFailure::BodyUnreadable;
            end.startCode = m.err;
            return end;
        }
    }
    if (isHttpStatusResult(result)) {
        end.job = {core::JobOutcome::HttpStatus, httpStatusOfResult(result)};
        return end;
    }
    if (isErrnoResult(result)) {
        end.job = {core::JobOutcome::FileFailed, errnoOfResult(result)};
        return end;
    }
    if (result == resultFileVanished || result == E_OUTOFMEMORY || result == E_FAIL) {
        end.job.outcome = result == resultFileVanished ? core::JobOutcome::FileVanished
                          : result == E_OUTOFMEMORY    ? core::JobOutcome::OutOfMemory
                                                       : core::JobOutcome::Unplanned;
        return end;
    }
    end.job.outcome = core::JobOutcome::Transport;
    for (const CertificateMapping& m : certificateMappings) {
        if (static_cast<DWORD>(result) == m.problem) {
            end.net = net::NetResult::of(net::NetOutcome::CertificateRefused);
            end.net.certificate = m.certificate;
            return end;
        }
    }
    for (const NetMapping& m : netMappings) {
        if (result == m.result) {
            end.net = m.net;
            return end;
        }
    }
    // Any other failure of the binding: the transfer failed on its way.
    end.net = curlEnd(CURLE_RECV_ERROR);
    return end;
}

TBindVerbOption verbFor(const QString& method)
{
    if (method == QLatin1String("GET"))
        return TBindVerbOption::Get;
    if (method == QLatin1String("POST"))
        return TBindVerbOption::Post;
    if (method == QLatin1String("PUT"))
        return TBindVerbOption::Put;
    return TBindVerbOption::Custom;
}

// OnResume's action for a file at the name that is not continued by the
// job's own rules.
DWORD resumeAction(core::ExistingFile existing)
{
    switch (existing) {
    case core::ExistingFile::ContinueIfProven:
        return 0;
    case core::ExistingFile::StartOver:
        return 1;
    case core::ExistingFile::KeepAndRename:
        break;
    }
    return 3;
}

// The header block with its first line (the agent line) replaced by agent.
QString withAgent(const QString& block, const QString& agent)
{
    const qsizetype end = block.indexOf(QStringLiteral("\r\n"));
    return agent + (end < 0 ? QStringLiteral("\r\n") : block.mid(end));
}

// The header a name stands for, as the binding is asked for it.
std::optional<DWORD> queryOption(const QString& name)
{
    // clang-format off
    static const QHash<QString, DWORD> options = {
        {QStringLiteral("content-type"), HTTP_QUERY_CONTENT_TYPE},
        {QStringLiteral("content-length"), HTTP_QUERY_CONTENT_LENGTH},
        {QStringLiteral("last-modified"), HTTP_QUERY_LAST_MODIFIED},
        {QStringLiteral("content-encoding"), HTTP_QUERY_CONTENT_ENCODING},
        {QStringLiteral("location"), HTTP_QUERY_LOCATION},
        {QStringLiteral("accept-ranges"), HTTP_QUERY_ACCEPT_RANGES},
        {QStringLiteral("content-disposition"), HTTP_QUERY_CONTENT_DISPOSITION},
        {QStringLiteral("etag"), HTTP_QUERY_ETAG},
        {QStringLiteral("content-range"), HTTP_QUERY_CONTENT_RANGE},
    };
    // clang-format on
    const auto it = options.constFind(name.toLower());
    return it == options.constEnd() ? std::nullopt : std::optional<DWORD>(*it);
}

} // namespace

core::DownloadEnd downloadEndOf(HRESULT result, DWORD responseCode, TransferOutcome outcome)
{
    core::DownloadEnd end;
    // The security problem numbers are positive: not every code that is not
    // a failure is a success.
    if (result == S_OK || result == S_FALSE) {
        if (outcome == TransferOutcome::NothingToDo)
            end.job.outcome = core::JobOutcome::NothingToDo;
        end.noBody = outcome == TransferOutcome::NoBody;
    } else {
        end = failureEnd(result);
    }
    if (end.startFailure == core::StartFailure::None)
        end.httpStatus = int(responseCode);
    return end;
}

} // namespace cli

namespace core
{

using cli::queryOption;
using cli::resumeAction;
using cli::verbFor;
using cli::withAgent;

namespace
{

class SharedComponent;

// What the shared component tells the driver of a transfer.
class TryEvents
{
public:
    explicit TryEvents(const TrySpec& trySpec) : trySpec(trySpec) {}
    virtual ~TryEvents() = default;

    virtual void onProgress(quint64 done, ULONG code, LPCWSTR text) = 0;
    virtual void onResponseHead(const QString& response, const QString& request) = 0;
    virtual HRESULT onResponse(TBSCB* sender, DWORD code) = 0;
    virtual void onBinding(TBSCB* sender) = 0;
    virtual void onData(char*& buffer, quint64& length) = 0;
    virtual void onComplete(TBSCB* sender, HRESULT result) = 0;

    const TrySpec trySpec;
};

} // namespace

// One try on the component the bridge's drivers share, set up from the try's
// settings as it starts.
struct JobDriver::Impl final : TryEvents {
    Impl(JobDriver& driver, const JobSpec& jobSpec, const TrySpec& trySpec,
         OutputReservationsPtr reservations, JobDriverListener& listener);
    ~Impl() override;

    void configure();
    bool start();
    void onProgress(quint64 done, ULONG code, LPCWSTR text) override;
    void onResponseHead(const QString& response, const QString& request) override;
    HRESULT onResponse(TBSCB* sender, DWORD code) override;
    void onBinding(TBSCB* sender) override;
    void onData(char*& buffer, quint64& length) override;
    void onComplete(TBSCB* sender, HRESULT result) override;

    JobDriver& driver;
    const JobSpec jobSpec;
    const OutputReservationsPtr reservations;
    JobDriverListener& listener;
    std::shared_ptr<SharedComponent> shared;
    ComPtr<TBSCB> transfer;
    DownloadEnd end;
    QString currentUrl;
    // The head that --save-headers puts before the body, until the body comes.
    QByteArray savedHead;
    HRESULT startResult = S_OK; // what a start that failed reported
    bool starting = false;      // inside StartDownload
    bool running = false;       // started, and its end not yet told
    bool declined = false;      // the listener ended the try at the response
    // Set to true when the driver is destroyed while a listener call runs.
    bool* destroyed = nullptr;
};

namespace
{

// The component of the drivers that run at once on this thread, made for the
// first of them and gone with the last: one component, so that no try pays
// for a component of its own. Its events go to the driver of their transfer.
class SharedComponent
{
public:
    using Impl = TryEvents;

    static std::shared_ptr<SharedComponent> get()
    {
        thread_local std::weak_ptr<SharedComponent> current;
        std::shared_ptr<SharedComponent> shared = current.lock();
        if (!shared) {
            shared = std::make_shared<SharedComponent>();
            current = shared;
        }
        return shared;
    }

    SharedComponent()
    {
        connectEvents();
        component.Loaded();
    }

    // The driver of sender: the one starting while its transfer starts.
    Impl* driverOf(const TBSCB* sender) const
    {
        const auto it = drivers.constFind(sender);
        return it != drivers.constEnd() ? *it : starting;
    }

    TDownloader component;
    QHash<const TBSCB*, Impl*> drivers;
    Impl* starting = nullptr;

    // --save-headers: the data event rewrites the first block of a body.
    void readData();

private:
    void connectEvents();
};

void SharedComponent::connectEvents()
{
    TDownloader& d = component;
    d.OnComplete = [this](TBSCB* sender, const TMemoryStreamPtr&, HRESULT result) {
        if (Impl* impl = driverOf(sender))
            impl->onComplete(sender, result);
    };
    d.OnProgress = [this](TBSCB* sender, quint64 done, quint64, ULONG code, LPCWSTR text,
                          const QString&, const QString&, const QString&, const QString&,
                          const QString&) {
        if (Impl* impl = driverOf(sender))
            impl->onProgress(done, code, text);
    };
    d.OnResponseHead = [this](TBSCB* sender, DWORD, const QString& response,
                              const QString& request) {
        if (Impl* impl = driverOf(sender))
            impl->onResponseHead(response, request);
    };
    d.OnResponse = [this](TBSCB* sender, DWORD code, LPCWSTR, LPCWSTR, LPWSTR&) {
        Impl* impl = driverOf(sender);
        return impl ? impl->onResponse(sender, code) : S_OK;
    };
    d.OnResume = [this](TBSCB* sender, const QString&, DWORD& action) {
        if (Impl* impl = driverOf(sender))
            action = resumeAction(impl->trySpec.existing);
    };
    d.OnBinding = [this](TBSCB*& sender, bool&) {
        if (Impl* impl = driverOf(sender))
            impl->onBinding(sender);
    };
    d.OnSecurityProblem = [this](TBSCB* sender, DWORD) {
        const Impl* impl = driverOf(sender);
        return impl && impl->trySpec.skipCertificateChecks ? S_OK : E_ABORT;
    };
    d.OnBeginningTransaction = [this](TBSCB* sender, LPCWSTR, LPCWSTR, DWORD, LPWSTR& headers) {
        const Impl* impl = driverOf(sender);
        if (!impl)
            return S_OK;
        const QString block = headers ? QString::fromUtf16(headers) : QString();
        CoTaskMemFree(headers);
        headers = coTaskStrDupUtf8(withAgent(block, impl->trySpec.userAgent).toUtf8().constData());
        return S_OK;
    };
}

void SharedComponent::readData()
{
    // Without a handler the component writes the bytes where they lie.
    if (component.OnData)
        return;
    component.OnData = [this](TBSCB* sender, char*& buffer, quint64& length) {
        if (Impl* impl = driverOf(sender); impl && impl->trySpec.saveHeads)
            impl->onData(buffer, length);
    };
}

} // namespace

JobDriver::Impl::Impl(JobDriver& driver, const JobSpec& jobSpec, const TrySpec& trySpec,
                      OutputReservationsPtr reservations, JobDriverListener& listener)
    : TryEvents(trySpec), driver(driver), jobSpec(jobSpec), reservations(std::move(reservations)),
      listener(listener), shared(SharedComponent::get())
{
}

JobDriver::Impl::~Impl()
{
    if (destroyed)
        *destroyed = true;
    if (transfer)
        shared->drivers.remove(transfer.get());
}

void JobDriver::Impl::configure()
{
    // Every setting a start copies is set from this try's, so that none of
    // the try before it stays.
    TDownloader& d = shared->component;
    if (reservations)
        d.shareReservations(reservations);
    if (trySpec.saveHeads)
        shared->readData();
    d.DownloadMethod = TDownloadMethod::dlFile;
    d.DownloadDir = trySpec.folder;
    d.NetSettings = jobSpec.net;
    d.NameRule = jobSpec.nameRule;
    d.ContentDisposition = jobSpec.contentDisposition;
    d.RestrictNames = jobSpec.restrictNames;
    d.DefaultPage = jobSpec.defaultPage;
    d.AddressNameBytes = jobSpec.addressNameBytes;
    d.TrustServerNames = jobSpec.trustServerNames;
    d.AdjustExtension = jobSpec.adjustExtension;
    d.Connections = jobSpec.connections;
    d.MinSplitSize = jobSpec.minSplitSize;
    d.FreeNames = jobSpec.freeNames;
    d.ContinueExisting = jobSpec.continueExisting;
    d.StartPosition = jobSpec.startPosition;
    d.KeepErrorBody = jobSpec.keepErrorBody;
    d.RecordOrigin = jobSpec.recordOrigin;
    d.OriginReferrer = jobSpec.originReferrer;
    d.OutputDocument = jobSpec.outputDocument;
    d.AppendOutputDocument = jobSpec.appendOutputDocument;
    d.ProgressFigures = jobSpec.progressFigures;
    d.AdditionalHeader = trySpec.headerLines;
    d.UserName = trySpec.user;
    d.Password = trySpec.password;
    // The component sends its body text as UTF-8.
    d.PostData = QString::fromUtf8(trySpec.body);
    d.PutFileName = trySpec.bodyFile;
    d.setMethod(verbFor(trySpec.method));
    d.CustomVerb = d.method() == TBindVerbOption::Custom ? trySpec.method : QString();
    TBindInfoOptions options = d.options();
    if (trySpec.skipCertificateChecks)
        options.insert(TBindInfoOption::IgnoreSecurityProblem);
    else
        options.remove(TBindInfoOption::IgnoreSecurityProblem);
    if (!(options == d.options()))
        d.setOptions(options);
}

bool JobDriver::Impl::start()
{
    configure();
    TDownloader& d = shared->component;
    starting = true;
    TryEvents* const outer = std::exchange(shared->starting, this);
    transfer = d.StartDownload(jobSpec.url);
    shared->starting = outer;
    starting = false;
    currentUrl = d.url();
    // A start that failed has made its final report already; a started one
    // runs on, its callbacks coming later.
    if (!transfer || !d.isRunning(transfer.get())) {
        if (FAILED(startResult))
            end = cli::downloadEndOf(startResult, 0, TransferOutcome::Stored);
        return false;
    }
    if (!trySpec.fileName.isEmpty())
        transfer->SetFileName(trySpec.fileName);
    shared->drivers.insert(transfer.get(), this);
    running = true;
    return true;
}

void JobDriver::Impl::onBinding(TBSCB* sender)
{
    // The try's name is the transfer's from its start; -O's stays its name
    // when the transfer asks again.
    if (!trySpec.fileName.isEmpty() && (starting || !jobSpec.outputDocument.isEmpty()))
        sender->SetFileName(trySpec.fileName);
}

void JobDriver::Impl::onResponseHead(const QString& response, const QString& request)
{
    if (!running)
        return;
    if (trySpec.saveHeads)
        savedHead = response.toUtf8();
    listener.jobHead(driver, response, request);
}

HRESULT JobDriver::Impl::onResponse(TBSCB* sender, DWORD code)
{
    if (!running)
        return S_OK;
    bool gone = false;
    destroyed = &gone;
    const bool goOn = listener.jobResponse(driver, int(code));
    // The listener may have destroyed the driver.
    if (gone)
        return E_ABORT;
    destroyed = nullptr;
    if (goOn)
        return S_OK;
    // No file is opened for the answer, and the abort leaves its body unread.
    declined = true;
    sender->SetFileName(QString());
    return E_ABORT;
}

void JobDriver::Impl::onProgress(quint64 done, ULONG code, LPCWSTR text)
{
    // A transfer that fails while it starts reports its result as the code.
    if (starting && FAILED(static_cast<HRESULT>(code)))
        startResult = static_cast<HRESULT>(code);
    if (!running)
        return;
    switch (code) {
    case BINDSTATUS_SENDINGREQUEST:
        listener.jobConnected(driver);
        break;
    case BINDSTATUS_REDIRECTING: {
        // Told as a copy: the listener may destroy the driver.
        const QString address = text ? QString::fromUtf16(text) : QString();
        currentUrl = address;
        listener.jobRedirected(driver, address);
        break;
    }
    case BINDSTATUS_BEGINDOWNLOADDATA:
        listener.jobSaving(driver);
        break;
    case BINDSTATUS_DOWNLOADINGDATA:
        listener.jobProgress(driver, done);
        break;
    default:
        break;
    }
}

void JobDriver::Impl::onData(char*& buffer, quint64& length)
{
    const QByteArray head = std::exchange(savedHead, QByteArray());
    if (head.isEmpty() || !buffer)
        return;
    // The block handed in becomes the handler's, and the engine frees the one
    // put in its place.
    auto* joined = static_cast<char*>(CoTaskMemAlloc(SIZE_T(head.size() + length + 1)));
    if (!joined)
        return;
    std::memcpy(joined, head.constData(), size_t(head.size()));
    std::memcpy(joined + head.size(), buffer, size_t(length));
    joined[head.size() + length] = '\0';
    CoTaskMemFree(buffer);
    buffer = joined;
    length += quint64(head.size());
}

void JobDriver::Impl::onComplete(TBSCB* sender, HRESULT result)
{
    if (!running)
        return;
    running = false;
    savedHead.clear();
    shared->drivers.remove(sender);
    end = declined ? DownloadEnd{}
                   : cli::downloadEndOf(result, sender->responseCode(), sender->outcome());
    if (declined)
        end.httpStatus = int(sender->responseCode());
    // Told as a copy: the listener may destroy the driver.
    const DownloadEnd told = end;
    listener.jobEnded(driver, told);
}

JobDriver::JobDriver(const JobSpec& jobSpec, const TrySpec& trySpec,
                     OutputReservationsPtr reservations, JobDriverListener& listener)
    : impl_(std::make_unique<Impl>(*this, jobSpec, trySpec, std::move(reservations), listener))
{
}

JobDriver::~JobDriver() = default;

bool JobDriver::start()
{
    return impl_->start();
}

void JobDriver::stop()
{
    // The shared component stops every try it runs: korvalink-get stops all
    // of them at once.
    impl_->shared->component.Stop();
}

const JobSpec& JobDriver::jobSpec() const
{
    return impl_->jobSpec;
}

const TrySpec& JobDriver::trySpec() const
{
    return impl_->trySpec;
}

const DownloadEnd& JobDriver::end() const
{
    return impl_->end;
}

QString JobDriver::currentUrl() const
{
    return impl_->currentUrl.isEmpty() ? impl_->jobSpec.url : impl_->currentUrl;
}

QString JobDriver::filePath() const
{
    return impl_->transfer ? impl_->transfer->FullFileName() : QString();
}

QString JobDriver::fileName() const
{
    return impl_->transfer ? impl_->transfer->info().FileName : QString();
}

quint64 JobDriver::rangeBegin() const
{
    return impl_->transfer ? impl_->transfer->info().RangeBegin : 0;
}

quint64 JobDriver::bytesRead() const
{
    return impl_->transfer ? impl_->transfer->bytesRead() : 0;
}

int JobDriver::responseCode() const
{
    return impl_->transfer ? int(impl_->transfer->responseCode()) : 0;
}

std::optional<quint64> JobDriver::contentLength() const
{
    quint64 length = 0;
    if (impl_->transfer && impl_->transfer->QueryInfoNumber(HTTP_QUERY_CONTENT_LENGTH, length))
        return length;
    return std::nullopt;
}

QString JobDriver::header(const QString& name) const
{
    QString text;
    if (const std::optional<DWORD> option = queryOption(name); option && impl_->transfer)
        impl_->transfer->QueryInfoText(*option, text);
    return text;
}

quint64 JobDriver::splitTotal() const
{
    return impl_->transfer ? impl_->transfer->splitTotal() : 0;
}

} // namespace core

} // namespace korva
