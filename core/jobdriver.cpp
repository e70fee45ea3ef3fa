#include "jobdriver.h"

#include "filebytes.h"
#include "responsefacts.h"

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
#include "splittransfer.h"
#include "splittryend.h"

#include <QPointer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korva::core
{

namespace
{

bool isHttpAddress(const QByteArray& url)
{
    const QByteArray lower = url.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

// libcurl's verdict on the address; CURLUE_OK when it takes it.
CURLUcode parseCode(const QByteArray& url)
{
    return static_cast<CURLUcode>(net::ParsedUrl::check(url));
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
struct JobDriver::Impl final : net::RequestListener, SplitOwner {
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
    bool prepare(net::RequestSpec& requestSpec);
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

    // ---- A file fetched over several connections: the try's own request is
    // connection 0 of the split, the others are its RangeConnections.
    DownloadJob::SplitChance splitChance() const;
    // Hands what connection 0's request brought to the split.
    void deliverFirst();
    // Connection 0 ends (closed, or its request ended as end says); the
    // split hears of it from the event loop, as of a binding's end.
    void endFirst(const ConnectionEnd& end);
    void stopSplit();
    // The last connection has stopped: the try ends as the split says.
    void splitEnded(const SplitEnd& end);
    // What a connection sends: the header lines of the try's first request,
    // Range and If-Range its own, its secrets only to the given origin.
    QString rangeHeaderBlock(const QString& range, const QString& validator,
                             const QString& address) const;

    // ---- SplitOwner: the split goes with the driver, which it never outlives.
    void holdOwner() override {}
    void releaseOwner() override {}
    std::optional<net::RequestSpec> rangeRequestSpec(const QString& address, const QString& range,
                                                     const QString& validator,
                                                     const QByteArray& redirected) override;
    bool rangeCredentials(const QByteArray& address, QByteArray& user,
                          QByteArray& password) override;
    bool rangeCertificate(net::CertificateProblem problem) override;
    bool rangeRedirect(const net::Redirect& redirect) override;
    bool rangeData(int id, const char* data, quint64 length) override;
    void rangeDeliveryEnded(int) override {}
    void rangeStopped(int id, const ConnectionEnd& end) override;
    void rangeProgress() override;
    void failOutput() override;
    void completeSplit(const SplitEnd& end) override;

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

    // ---- The split
    bool firstRunning_ = false; // connection 0 still fetches
    net::NetResult firstEnd_;   // how connection 0's request ended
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
            // As the window reads a body file: a pipe or a device gives an
            // empty body, never a wait.
            const FileBytes read = readFileBytes(trySpec_.bodyFile, [this](quint64 size) {
                body_.resize(static_cast<qsizetype>(size));
                return body_.data();
            });
            body_.resize(static_cast<qsizetype>(read.size));
            if (const int err = read.error) {
                body_.clear();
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
    if (job_.split()) {
        stopSplit();
        return;
    }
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
    net::RequestSpec requestSpec;
    if (!prepare(requestSpec))
        return false;
    request_ = std::make_unique<net::Request>(std::move(requestSpec), *this, queue_);
    return request_->start();
}

bool JobDriver::Impl::prepare(net::RequestSpec& requestSpec)
{
    offerAcceptedBasic();
    if (!planRequest())
        return false;
    requestSpec.url = url_;
    requestSpec.http = http_;
    // After a redirect every request of the download is a GET, without the
    // body.
    if (!redirected_) {
        requestSpec.verb = verb_;
        requestSpec.customVerb = customVerb_;
        if (verb_ != net::Verb::Get && !body_.isEmpty()) {
            requestSpec.body = body_.constData();
            requestSpec.bodySize = static_cast<std::uint64_t>(body_.size());
        }
    }
    if (http_) {
        const DownloadJob::RangeLines range = job_.rangeLines(rangeBegin_, rangeEnd_);
        requestSpec.headerBlock =
            requestHeaderBlock(trySpec_.userAgent, range.lines, range.ranged, trySpec_.headerLines,
                               isGivenOrigin(QString::fromUtf8(url_), jobSpec_.url))
                .toUtf8();
        // Credentials given for one origin (or proxy) never go to another.
        requestSpec.credentials = credentials_.toSend(url_, settings_->transport);
    } else {
        requestSpec.resumeFrom = rangeBegin_;
    }
    requestSpec.skipPeerCheck = trySpec_.skipCertificateChecks;
    requestSpec.skipHostCheck = trySpec_.skipCertificateChecks;
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    requestSpec.verbose = verbose;
    requestSpec.traceRequestHead = http_ && settings_->traceRequestHeads;
    requestSpec.settings = settings_;
    // Nothing here runs a nested event loop: each step follows libcurl's
    // return at once.
    requestSpec.direct = true;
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
    ResponseFacts facts = readResponseFacts(static_cast<quint32>(status_), head_, headers);
    // A decoded body is longer or shorter than the length the server gave.
    if (platform::decodedBody(settings_->httpExtras,
                              headers.value("Content-Encoding").value_or(QByteArray())))
        facts.contentLength.reset();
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
    if (job_.split()) {
        endFirst({transportOk ? ConnectionEnd::What::Done : ConnectionEnd::What::Failed, result});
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
    using What = DownloadJob::ResponseStep::What;
    const DownloadJob::ResponseStep step = job_.respond(
        facts, trySpec_.folder, fileName_, [this] { return splitChance(); },
        static_cast<SplitOwner*>(this));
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
    // A split counts from what the file held when it began.
    if (step.heldAtStart)
        rangeBegin_ = *step.heldAtStart;
    firstRunning_ = job_.split() != nullptr;
    contentLength_ = facts.contentLength;
    saving_ = true;
    // The bytes of a split file go where they belong: no head goes first.
    if (trySpec_.saveHeads && !firstRunning_)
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
    if (job_.split()) {
        deliverFirst();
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
    net::RequestSpec requestSpec;
    if (!prepare(requestSpec))
        return false;
    next = std::move(requestSpec);
    return true;
}

// ---- The split ---------------------------------------------------------------

DownloadJob::SplitChance JobDriver::Impl::splitChance() const
{
    DownloadJob::SplitChance chance;
    chance.live = !ended_ && !stopping_;
    // After a redirect every request of the download is a GET.
    chance.get = redirected_ || verb_ == net::Verb::Get;
    chance.withBody = !trySpec_.body.isEmpty() || !trySpec_.bodyFile.isEmpty();
    chance.acceptRanges =
        headerText(request_->headers(), "Accept-Ranges").value_or(QString()).trimmed();
    chance.address = redirectTarget_.isEmpty() ? jobSpec_.url : redirectTarget_;
    return chance;
}

void JobDriver::Impl::deliverFirst()
{
    SplitTransfer& split = *job_.split();
    bool more = true;
    do {
        std::size_t length = 0;
        while (more && split.takesData(0)) {
            const char* data = queue_.front(length);
            if (!data || length == 0)
                break;
            const DownloadJob::Delivered result = job_.deliver(0, data, length);
            queue_.drop(length);
            bytesRead_ += length;
            if (result.failed) {
                job_.abortSplitByOutput();
                endFirst({ConnectionEnd::What::Ended, {}});
                return;
            }
            more = result.more;
        }
        if (!more || !split.takesData(0)) {
            // Its range is written (or the split ends): the rest of this
            // request's data is not wanted.
            endFirst({ConnectionEnd::What::Ended, {}});
            break;
        }
        request_->makeRoom();
    } while (!queue_.empty());
    const quint64 done = rangeBegin_ + job_.splitCounts().received;
    tell([&] { listener_.jobProgress(owner_, done); });
}

void JobDriver::Impl::endFirst(const ConnectionEnd& end)
{
    if (!firstRunning_)
        return;
    firstRunning_ = false;
    firstEnd_ = end.net;
    if (request_)
        request_->close();
    queue_.clear();
    if (!driver_)
        return;
    driver_->runAfterCurl(
        [this, end] {
            if (job_.split())
                job_.split()->connectionStopped(0, end);
        },
        this);
}

void JobDriver::Impl::stopSplit()
{
    // Every connection ends; the try ends with the last of them.
    end_.stopped = true;
    job_.split()->abortAll(SplitEnd::What::Stopped);
    endFirst({ConnectionEnd::What::Ended, {}});
}

void JobDriver::Impl::splitEnded(const SplitEnd& split)
{
    if (ended_)
        return;
    SplitTryEnd how = splitTryEnd(split, firstEnd_);
    if (stopping_)
        how = SplitTryEnd{false, {JobOutcome::Transport}, {}, true};
    if (how.whole) {
        // The last figure of all the connections together, then the end.
        const quint64 done = rangeBegin_ + job_.splitCounts().received;
        if (!tell([&] { listener_.jobProgress(owner_, done); }))
            return;
    }
    ended_ = true;
    DownloadEnd end = end_;
    end.job =
        job_.finish(false, how.whole, !fileName_.isEmpty(), [this] { return openAtFirstData(); });
    if (end.job.outcome == JobOutcome::Transport)
        end.job = how.job;
    job_.close();
    end.net = how.net;
    end.httpStatus = status_;
    end.stopped = end.stopped || how.stopped;
    endWith(end);
}

QString JobDriver::Impl::rangeHeaderBlock(const QString& range, const QString& validator,
                                          const QString& address) const
{
    QString rangeLines;
    if (!range.isEmpty())
        rangeLines = QStringLiteral("Range: ") + range + QStringLiteral("\r\nIf-Range: ") +
                     validator + QStringLiteral("\r\n");
    // The part asked for is the connection's own; none asks for an encoding.
    QStringList lines;
    for (const QString& line : trySpec_.headerLines) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name.compare(QLatin1String("Range"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("If-Range"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) != 0)
            lines.append(line);
    }
    return requestHeaderBlock(trySpec_.userAgent, rangeLines, true, lines,
                              isGivenOrigin(address, jobSpec_.url));
}

std::optional<net::RequestSpec> JobDriver::Impl::rangeRequestSpec(const QString& address,
                                                                  const QString& range,
                                                                  const QString& validator,
                                                                  const QByteArray& redirected)
{
    if (ended_ || stopping_)
        return std::nullopt;
    net::RequestSpec requestSpec;
    requestSpec.url = redirected.isEmpty() ? address.toUtf8() : redirected;
    if (parseCode(requestSpec.url) != CURLUE_OK)
        return std::nullopt;
    requestSpec.http = isHttpAddress(requestSpec.url);
    requestSpec.verb = net::Verb::Get;
    // The secrets go by where the request goes: after a redirect of the
    // connection's own, that is the address it was sent to.
    requestSpec.headerBlock =
        rangeHeaderBlock(range, validator, QString::fromUtf8(requestSpec.url)).toUtf8();
    requestSpec.skipPeerCheck = trySpec_.skipCertificateChecks;
    requestSpec.skipHostCheck = trySpec_.skipCertificateChecks;
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    requestSpec.verbose = verbose;
    requestSpec.settings = settings_;
    return requestSpec;
}

bool JobDriver::Impl::rangeCredentials(const QByteArray& address, QByteArray& user,
                                       QByteArray& password)
{
    if (ended_ || stopping_)
        return false;
    // The given credentials, only for the given origin: a connection that a
    // redirect led elsewhere gets none there. The connection completes them
    // itself.
    if (isGivenOrigin(QString::fromUtf8(address), jobSpec_.url)) {
        user = trySpec_.user.toUtf8();
        password = trySpec_.password.toUtf8();
    }
    return true;
}

bool JobDriver::Impl::rangeCertificate(net::CertificateProblem)
{
    return trySpec_.skipCertificateChecks && !ended_ && !stopping_;
}

bool JobDriver::Impl::rangeRedirect(const net::Redirect& redirect)
{
    if (redirect.toPlainHttp && !trySpec_.skipCertificateChecks)
        return false;
    return !ended_ && !stopping_;
}

bool JobDriver::Impl::rangeData(int id, const char* data, quint64 length)
{
    if (ended_ || stopping_ || !job_.split())
        return false;
    const DownloadJob::Delivered result = job_.deliver(id, data, length);
    if (result.failed) {
        job_.abortSplitByOutput();
        endFirst({ConnectionEnd::What::Ended, {}});
        return false;
    }
    return result.more;
}

void JobDriver::Impl::rangeStopped(int id, const ConnectionEnd& end)
{
    if (job_.split())
        job_.split()->connectionStopped(id, end);
}

void JobDriver::Impl::rangeProgress()
{
    if (ended_ || stopping_ || !job_.split())
        return;
    const quint64 done = rangeBegin_ + job_.splitCounts().received;
    tell([&] { listener_.jobProgress(owner_, done); });
}

void JobDriver::Impl::failOutput()
{
    // The file left its path: the job keeps that as its end.
    job_.failByOutput();
    endFirst({ConnectionEnd::What::Ended, {}});
}

void JobDriver::Impl::completeSplit(const SplitEnd& end)
{
    if (!driver_)
        return;
    // Ends from the event loop: the last connection's call is still running.
    driver_->runAfterCurl([this, end] { splitEnded(end); }, this);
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
    if (impl_->job_.split())
        return impl_->job_.splitCounts().received;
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
