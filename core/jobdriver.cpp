#include "jobdriver.h"

#include "basicorigins.h"
#include "bytequeue.h"
#include "bytestext.h"
#include "curldriver.h"
#include "downloadjob.h"
#include "httpextras.h"
#include "originscope.h"
#include "outputdecision.h"
#include "parsedurl.h"
#include "request.h"
#include "requestlines.h"
#include "scopedcredentials.h"

#include <QPointer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korva::core
{

namespace
{

// The longest header text a response is asked for; a longer one counts as
// absent, as it does for the window's header queries.
constexpr qsizetype longestHeaderText = 2048;

std::optional<QString> headerText(const platform::ResponseHeaders& headers, const char* name)
{
    const std::optional<QByteArray> value = headers.value(name);
    if (!value || value->size() > longestHeaderText)
        return std::nullopt;
    return QString::fromUtf8(value->constData(),
                             static_cast<qsizetype>(qstrnlen(value->constData(), value->size())));
}

bool isHttpAddress(const QByteArray& url)
{
    const QByteArray lower = url.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

// libcurl's verdict on the address; CURLUE_OK when it takes it.
CURLUcode parseCode(const QByteArray& url)
{
    CURLU* u = curl_url();
    const CURLUcode code = curl_url_set(u, CURLUPART_URL, url.constData(), 0);
    curl_url_cleanup(u);
    return code;
}

// Reads the file at path whole into bytes; the errno value of a failure, or 0.
int readWhole(const QString& path, QByteArray& bytes)
{
    const int fd = ::open(platform::bytesFromText(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char block[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<qsizetype>(n));
    }
    ::close(fd);
    return 0;
}

// The answer to the job's question about a file already at the name.
quint32 resumeAction(ExistingFile existing)
{
    switch (existing) {
    case ExistingFile::ContinueIfProven:
        break;
    case ExistingFile::StartOver:
        return static_cast<quint32>(ResumeAction::StartOver);
    case ExistingFile::KeepAndRename:
        return static_cast<quint32>(ResumeAction::KeepAndRename);
    }
    return static_cast<quint32>(ResumeAction::ContinueIfProven);
}

} // namespace

// The try's course, as the window's binding and transfer run it between them:
// every sending is planned as BeginningTransaction plans it, each question of
// the request answered as the transfer answers it with these settings, the
// final response judged and its body stored through the job, and the end
// decided as OnStopBinding decides it.
struct JobDriver::Impl final : net::RequestListener {
    Impl(JobDriver& owner, const JobSpec& jobSpec, const TrySpec& trySpec,
         OutputReservationsPtr reservations, JobDriverListener& listener)
        : owner_(owner), listener_(listener), ownJobSpec_(std::make_unique<const JobSpec>(jobSpec)),
          jobSpec_(*ownJobSpec_), trySpec_(trySpec),
          job_(jobSpec, jobSpec.url, std::move(reservations)),
          settings_(jobSpec.net ? jobSpec.net : std::make_shared<const net::NetSettings>()),
          driver_(&platform::CurlDriver::forThisThread()), url_(jobSpec.url.toUtf8()),
          http_(isHttpAddress(url_))
    {
    }
    ~Impl()
    {
        if (gone_)
            *gone_ = true;
        if (driver_)
            driver_->forget(this);
    }

    bool start();
    void stop();

    // ---- One sending
    bool send();
    bool prepare(net::RequestSpec& spec);
    bool planRequest();
    void offerAcceptedBasic();
    void askCredentials(QByteArray& user, QByteArray& password, bool proxy);
    bool noteHead();

    // ---- The response
    void settleName();
    ResponseFacts responseFacts() const;
    bool openAtFirstData();
    bool storeBody();
    // The request stopped (transportOk: as it should): a second request, or the end.
    void stopped(const net::NetResult& result, bool transportOk);
    void restart();
    void endTry(const net::NetResult& result, bool transportOk);
    void endWith(const DownloadEnd& end);

    // ---- The request's calls
    void requestConnected(net::Request&) override;
    void requestHead(net::Request&) override;
    void requestBody(net::Request&, std::uint64_t fresh) override;
    void requestEnded(net::Request&, const net::NetResult& result) override;
    bool requestRedirect(net::Request&, const net::Redirect& redirect) override;
    bool requestCredentials(net::Request&, const net::Challenge& challenge) override;
    bool requestCertificate(net::Request&, net::CertificateProblem problem) override;
    bool requestAgain(net::Request&, net::RequestSpec& next) override;

    // Makes one call of the listener; false when it destroyed the driver.
    template <typename Call> bool tell(Call call)
    {
        bool dead = false;
        bool* outer = gone_;
        gone_ = &dead;
        call();
        if (dead) {
            if (outer)
                *outer = true;
            return false;
        }
        gone_ = outer;
        return true;
    }

    JobDriver& owner_;
    JobDriverListener& listener_;
    // The download's settings in a block of their own: with them inside, the
    // driver is a block of the allocator's large sizes, and each of those
    // makes glibc's malloc first sweep all its free small blocks together.
    const std::unique_ptr<const JobSpec> ownJobSpec_;
    const JobSpec& jobSpec_;
    const TrySpec trySpec_;
    DownloadJob job_;
    const net::NetSettingsPtr settings_;
    const QPointer<platform::CurlDriver> driver_;
    bool* gone_ = nullptr;

    // ---- What every request goes by
    net::Verb verb_ = net::Verb::Get;
    QByteArray customVerb_;
    bool head_ = false;       // the verb is HEAD
    QByteArray body_;         // the request's body, kept while a request may send it
    QByteArray url_;          // where the request goes now
    bool http_ = true;        // ... and whether it is an http or https address
    bool redirected_ = false; // a redirect was followed: GET from then on
    QString redirectTarget_;  // the address the last redirect led to
    QString fileName_;
    quint64 rangeBegin_ = 0;
    qint64 rangeEnd_ = 0;

    // ---- One request and its credentials
    platform::ByteQueue queue_;
    std::unique_ptr<net::Request> request_;
    bool authAsked_ = false; // the credentials were looked for (once per request)
    net::ScopedCredentials credentials_;
    bool headNoted_ = false; // the head of this sending was told

    // ---- The response
    bool saving_ = false;   // its body is being stored
    QByteArray headToSave_; // stored before the first bytes of the body
    quint64 bytesRead_ = 0;
    int status_ = 0; // the status of the response judged; 0 before one
    std::optional<quint64> contentLength_;

    DownloadEnd end_;
    bool ended_ = false;
    bool stopping_ = false;
};

bool JobDriver::Impl::start()
{
    if (const CURLUcode code = parseCode(url_); code != CURLUE_OK) {
        end_.startFailure = StartFailure::Unparsable;
        end_.startCode = static_cast<int>(code);
        ended_ = true;
        return false;
    }
    const QString method = trySpec_.method.toUpper();
    if (method == QLatin1String("GET")) {
        verb_ = net::Verb::Get;
    } else {
        verb_ = method == QLatin1String("POST")  ? net::Verb::Post
                : method == QLatin1String("PUT") ? net::Verb::Put
                                                 : net::Verb::Custom;
        customVerb_ = trySpec_.method.toUtf8();
        head_ = method == QLatin1String("HEAD");
        body_ = trySpec_.body;
        if (!trySpec_.bodyFile.isEmpty()) {
            body_.clear();
            if (const int err = readWhole(trySpec_.bodyFile, body_)) {
                end_.startFailure = StartFailure::BodyUnreadable;
                end_.startCode = err;
                ended_ = true;
                return false;
            }
        }
    }
    // The name given for the try, else the one the address gives under the
    // download's rule (a try always writes a file: never memory).
    fileName_ = trySpec_.fileName;
    if (fileName_.isEmpty())
        fileName_ = DownloadJob::addressName(jobSpec_, jobSpec_.url);
    if (!send()) {
        end_.startFailure = StartFailure::NoHandle;
        ended_ = true;
        return false;
    }
    return true;
}

void JobDriver::Impl::stop()
{
    if (ended_ || stopping_)
        return;
    stopping_ = true;
    if (request_)
        request_->close();
    if (!driver_)
        return;
    // Told from the event loop, never inside the caller's call.
    driver_->runAfterCurl(
        [this] {
            end_.stopped = true;
            endTry(net::NetResult{}, false);
        },
        this);
}

// ---- One sending -----------------------------------------------------------

bool JobDriver::Impl::send()
{
    net::RequestSpec spec;
    if (!prepare(spec))
        return false;
    request_ = std::make_unique<net::Request>(std::move(spec), *this, queue_);
    return request_->start();
}

bool JobDriver::Impl::prepare(net::RequestSpec& spec)
{
    offerAcceptedBasic();
    if (!planRequest())
        return false;
    spec.url = url_;
    spec.http = http_;
    // After a redirect every request of the download is a GET, without the
    // body.
    if (!redirected_) {
        spec.verb = verb_;
        spec.customVerb = customVerb_;
        if (verb_ != net::Verb::Get && !body_.isEmpty()) {
            spec.body = body_.constData();
            spec.bodySize = static_cast<std::uint64_t>(body_.size());
        }
    }
    if (http_) {
        const DownloadJob::RangeLines range = job_.rangeLines(rangeBegin_, rangeEnd_);
        spec.headerBlock =
            requestHeaderBlock(trySpec_.userAgent, range.lines, range.ranged, trySpec_.headerLines,
                               isGivenOrigin(QString::fromUtf8(url_), jobSpec_.url))
                .toUtf8();
        // Credentials given for one origin (or proxy) never go to another.
        spec.credentials = credentials_.toSend(url_, settings_->transport);
    } else {
        spec.resumeFrom = rangeBegin_;
    }
    spec.skipPeerCheck = trySpec_.skipCertificateChecks;
    spec.skipHostCheck = trySpec_.skipCertificateChecks;
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    spec.verbose = verbose;
    spec.traceRequestHead = http_ && settings_->traceRequestHeads;
    spec.settings = settings_;
    // Nothing here runs a nested event loop: each step follows libcurl's
    // return at once.
    spec.direct = true;
    headNoted_ = false;
    return true;
}

bool JobDriver::Impl::planRequest()
{
    rangeEnd_ = 0;
    if (job_.retrying()) {
        rangeBegin_ = 0;
        return true;
    }
    // The name the address gives is the one looked at, "index.html" included.
    if (fileName_.isEmpty())
        fileName_ = DownloadJob::addressName(jobSpec_, jobSpec_.url);
    const DownloadJob::Plan plan = job_.planRequest(trySpec_.folder, fileName_, [this] {
        // A path given for every file is continued or not by its own rules.
        return jobSpec_.outputDocument.isEmpty() ? resumeAction(trySpec_.existing) : 0u;
    });
    if (plan.refused)
        return false;
    rangeBegin_ = plan.rangeStart;
    rangeEnd_ = static_cast<qint64>(plan.rangeLast);
    return true;
}

void JobDriver::Impl::offerAcceptedBasic()
{
    if (authAsked_ || !http_ ||
        !(settings_->httpExtras.basicWithoutChallenge || net::acceptedBasicAt(url_)))
        return;
    QByteArray user;
    QByteArray password;
    askCredentials(user, password, false);
    if (!user.isEmpty())
        credentials_.keep(user, password, CURLAUTH_BASIC, false, url_, settings_->transport);
}

void JobDriver::Impl::askCredentials(QByteArray& user, QByteArray& password, bool proxy)
{
    authAsked_ = true;
    // The credentials are the given address's: a server that a redirect led
    // to elsewhere gets none.
    const QString target = redirectTarget_.isEmpty() ? jobSpec_.url : redirectTarget_;
    if (isGivenOrigin(target, jobSpec_.url)) {
        user = trySpec_.user.toUtf8();
        password = trySpec_.password.toUtf8();
    }
    // What is missing may be found for the host (~/.netrc); never for a proxy.
    if (!proxy && settings_->httpExtras.completeCredentials)
        settings_->httpExtras.completeCredentials(net::ParsedUrl::of(url_).hostName(), user,
                                                  password);
}

bool JobDriver::Impl::noteHead()
{
    if (headNoted_)
        return true;
    headNoted_ = true;
    const platform::ResponseHeaders& headers = request_->headers();
    if (request_->credentialsSent() && credentials_.basicForOrigin() && headers.status() < 400)
        net::noteBasicAccepted(platform::addressOrigin(url_));
    const QString head = platform::textFromBytes(headers.rawCrlf());
    const QString sent = QString::fromUtf8(request_->requestHead());
    return tell([&] { listener_.jobHead(owner_, head, sent); });
}

// ---- The response ----------------------------------------------------------

void JobDriver::Impl::settleName()
{
    const platform::ResponseHeaders* headers = http_ ? &request_->headers() : nullptr;
    std::optional<QString> disposition;
    // With Content-Disposition off the header goes unread, as if not sent.
    if (headers && jobSpec_.contentDisposition)
        disposition = headerText(*headers, "Content-Disposition");
    const std::optional<QString> named = job_.dispositionName(disposition, jobSpec_.url);
    if (named)
        fileName_ = *named;
    if (fileName_.isEmpty())
        fileName_ = DownloadJob::addressName(jobSpec_, jobSpec_.url);
    if (!named && !fileName_.isEmpty())
        fileName_ = job_.responseName(
            fileName_, !redirectTarget_.isEmpty(),
            [this] { return DownloadJob::addressName(jobSpec_, redirectTarget_); },
            [headers]() -> std::optional<QString> {
                return headers ? headerText(*headers, "Content-Type") : std::nullopt;
            });
    // A path given for every file keeps the name it was given.
    if (!jobSpec_.outputDocument.isEmpty() && !trySpec_.fileName.isEmpty())
        fileName_ = trySpec_.fileName;
}

ResponseFacts JobDriver::Impl::responseFacts() const
{
    const platform::ResponseHeaders& headers = request_->headers();
    ResponseFacts facts;
    facts.status = static_cast<quint32>(status_);
    facts.head = head_;
    ContentRange range;
    if (const std::optional<QString> text = headerText(headers, "Content-Range");
        text && parseContentRange(*text, range)) {
        facts.rangeFirst = range.first;
        facts.rangeLast = range.last;
        facts.rangeTotal = range.total;
    }
    const QByteArray coding = headers.value("Content-Encoding").value_or(QByteArray());
    // A decoded body is longer or shorter than the length the server gave.
    if (!platform::decodedBody(settings_->httpExtras, coding))
        facts.contentLength = headers.number("Content-Length");
    const QString encoding = headerText(headers, "Content-Encoding").value_or(QString()).trimmed();
    facts.encoded = !encoding.isEmpty() &&
                    encoding.compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0;
    facts.validator = strongValidator(headerText(headers, "ETag").value_or(QString()),
                                      headerText(headers, "Last-Modified").value_or(QString()));
    return facts;
}

bool JobDriver::Impl::openAtFirstData()
{
    if (fileName_.isEmpty() || job_.outputSettled())
        return true;
    const DownloadJob::OpenStep step = job_.openAtFirstData(trySpec_.folder, fileName_);
    if (step.fromStart)
        rangeBegin_ = 0;
    fileName_ = step.name;
    return step.opened;
}

bool JobDriver::Impl::storeBody()
{
    const bool toFile = !fileName_.isEmpty();
    do {
        std::size_t length = 0;
        while (const char* data = queue_.front(length)) {
            if (length == 0)
                break;
            if (!headToSave_.isEmpty()) {
                const QByteArray head = std::exchange(headToSave_, QByteArray());
                if (!job_.store(head.constData(), static_cast<quint64>(head.size()), toFile,
                                nullptr))
                    return false;
            }
            const bool kept = job_.store(data, length, toFile, nullptr);
            queue_.drop(length);
            bytesRead_ += length;
            if (!kept)
                return false;
        }
        request_->makeRoom();
    } while (!queue_.empty());
    return true;
}

void JobDriver::Impl::stopped(const net::NetResult& result, bool transportOk)
{
    // The job says whether a second request follows (the server could not
    // start where a continued file asked, or the file's bytes did not repeat).
    const bool restRefused =
        result.outcome == net::NetOutcome::CurlFailure && result.code == CURLE_FTP_COULDNT_USE_REST;
    if (!stopping_ && job_.restartDue(restRefused)) {
        restart();
        return;
    }
    endTry(result, transportOk);
}

void JobDriver::Impl::restart()
{
    job_.restart();
    // A new request from the given address, as a new binding would make it;
    // a redirect once followed still makes it a GET.
    request_.reset();
    queue_.clear();
    url_ = jobSpec_.url.toUtf8();
    http_ = isHttpAddress(url_);
    authAsked_ = false;
    credentials_ = net::ScopedCredentials();
    saving_ = false;
    headToSave_.clear();
    bytesRead_ = 0;
    status_ = 0;
    contentLength_.reset();
    if (!send())
        endTry(net::NetResult::of(net::NetOutcome::NoHandle), false);
}

void JobDriver::Impl::endTry(const net::NetResult& result, bool transportOk)
{
    if (ended_)
        return;
    ended_ = true;
    if (request_)
        request_->close();
    DownloadEnd end = end_;
    end.job =
        job_.finish(false, transportOk, !fileName_.isEmpty(), [this] { return openAtFirstData(); });
    job_.close();
    end.net = result;
    end.httpStatus = status_;
    end.noBody = job_.state() == JobState::NoBody;
    endWith(end);
}

void JobDriver::Impl::endWith(const DownloadEnd& end)
{
    ended_ = true;
    end_ = end;
    tell([&] { listener_.jobEnded(owner_, end_); });
}

// ---- The request's calls ---------------------------------------------------

void JobDriver::Impl::requestConnected(net::Request&)
{
    tell([&] { listener_.jobConnected(owner_); });
}

void JobDriver::Impl::requestHead(net::Request&)
{
    if (!noteHead())
        return;
    // The response judged: a redirect or a challenge answered before it is
    // none, and a try that ends after one has no status of its own.
    status_ = request_->headers().status();
    bool judged = true;
    if (!tell([&] { judged = listener_.jobResponse(owner_, status_); }))
        return;
    if (!judged) {
        // No file is opened for the answer, and its body is left unread.
        request_->close();
        fileName_.clear();
        job_.close();
        DownloadEnd end = end_;
        end.httpStatus = status_;
        endWith(end);
        return;
    }
    settleName();
    const ResponseFacts facts = responseFacts();
    // One connection in this stage, whatever the download's Connections: the
    // job is handed no owner for the other connections, so it never splits.
    using What = DownloadJob::ResponseStep::What;
    const DownloadJob::ResponseStep step = job_.respond(
        facts, trySpec_.folder, fileName_, [] { return DownloadJob::SplitChance{}; }, nullptr);
    switch (step.what) {
    case What::Refused: {
        request_->close();
        job_.close();
        DownloadEnd end = end_;
        end.job = step.end;
        end.httpStatus = status_;
        endWith(end);
        return;
    }
    case What::NoBody:
        fileName_.clear();
        return;
    case What::Stop:
    case What::Failed:
        // Nothing to do, a second request due, or the output failed: the
        // request ends here, and the job says what follows.
        request_->close();
        stopped(net::NetResult{}, false);
        return;
    case What::Store:
        break;
    }
    if (step.fromStart)
        rangeBegin_ = 0;
    if (step.name)
        fileName_ = *step.name;
    contentLength_ = facts.contentLength;
    saving_ = true;
    if (trySpec_.saveHeads)
        headToSave_ = request_->headers().rawCrlf();
    tell([&] { listener_.jobSaving(owner_); });
}

void JobDriver::Impl::requestBody(net::Request&, std::uint64_t)
{
    if (!saving_ && http_) {
        // A body with no file to go to (no body was expected).
        queue_.clear();
        return;
    }
    if (!saving_) {
        // The data of a request without an HTTP response starts its output.
        settleName();
        if (!openAtFirstData()) {
            request_->close();
            stopped(net::NetResult{}, false);
            return;
        }
        saving_ = true;
        if (!tell([&] { listener_.jobSaving(owner_); }))
            return;
    }
    if (!storeBody()) {
        request_->close();
        stopped(net::NetResult{}, false);
        return;
    }
    const quint64 done = rangeBegin_ + bytesRead_;
    tell([&] { listener_.jobProgress(owner_, done); });
}

void JobDriver::Impl::requestEnded(net::Request& request, const net::NetResult& result)
{
    // A request that ended itself at a head it did not pass on (a redirect
    // it may not follow) has that head told first.
    if (http_ && request.verdict() && request.headComplete() && !noteHead())
        return;
    // An empty resource without an HTTP response is named at its end.
    if (!http_ && !saving_ && result.ok())
        settleName();
    stopped(result, result.ok());
}

bool JobDriver::Impl::requestRedirect(net::Request&, const net::Redirect& redirect)
{
    if (!noteHead())
        return false;
    if (redirect.toPlainHttp && !trySpec_.skipCertificateChecks) {
        DownloadEnd end = end_;
        end.plainHttpRefused = true;
        end.job = {JobOutcome::Transport};
        end.net = net::NetResult::of(net::NetOutcome::RedirectFailed);
        end.httpStatus = status_;
        job_.close();
        endWith(end);
        return false;
    }
    url_ = redirect.target;
    http_ = redirect.http;
    redirected_ = true;
    redirectTarget_ = QString::fromUtf8(redirect.target);
    const QString address = redirectTarget_;
    return tell([&] { listener_.jobRedirected(owner_, address); });
}

bool JobDriver::Impl::requestCredentials(net::Request&, const net::Challenge& challenge)
{
    if (!noteHead())
        return false;
    // Looked for once per request; after that a challenge is the response.
    if (authAsked_)
        return false;
    QByteArray user;
    QByteArray password;
    askCredentials(user, password, challenge.proxy);
    if (user.isEmpty() || challenge.scheme == 0)
        return false;
    credentials_.keep(user, password, challenge.scheme, challenge.proxy, url_,
                      settings_->transport);
    return true;
}

bool JobDriver::Impl::requestCertificate(net::Request&, net::CertificateProblem)
{
    return trySpec_.skipCertificateChecks;
}

bool JobDriver::Impl::requestAgain(net::Request&, net::RequestSpec& next)
{
    queue_.clear();
    net::RequestSpec spec;
    if (!prepare(spec))
        return false;
    next = std::move(spec);
    return true;
}

// ---- JobDriver ---------------------------------------------------------------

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
    impl_->stop();
}

const JobSpec& JobDriver::jobSpec() const
{
    return impl_->jobSpec_;
}

const TrySpec& JobDriver::trySpec() const
{
    return impl_->trySpec_;
}

const DownloadEnd& JobDriver::end() const
{
    return impl_->end_;
}

QString JobDriver::currentUrl() const
{
    return QString::fromUtf8(impl_->url_);
}

QString JobDriver::filePath() const
{
    return impl_->fileName_.isEmpty() ? QString()
                                      : joinOutputPath(impl_->trySpec_.folder, impl_->fileName_);
}

QString JobDriver::fileName() const
{
    return impl_->fileName_;
}

quint64 JobDriver::rangeBegin() const
{
    return impl_->rangeBegin_;
}

quint64 JobDriver::bytesRead() const
{
    return impl_->bytesRead_;
}

int JobDriver::responseCode() const
{
    return impl_->status_;
}

std::optional<quint64> JobDriver::contentLength() const
{
    return impl_->contentLength_;
}

QString JobDriver::header(const QString& name) const
{
    if (!impl_->request_ || !impl_->http_)
        return {};
    return headerText(impl_->request_->headers(), name.toLatin1().constData()).value_or(QString());
}

quint64 JobDriver::splitTotal() const
{
    return impl_->job_.splitTotal();
}

} // namespace korva::core
