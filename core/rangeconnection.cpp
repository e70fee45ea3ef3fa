#include "rangeconnection.h"

#include "basicorigins.h"
#include "httpextras.h"
#include "originscope.h"
#include "outputdecision.h"
#include "parsedurl.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korva
{

namespace
{

// The most one call of rangeData hands over.
constexpr quint64 readChunk = 256 * 1024;
// The most one delivery hands over: what came beyond it follows on the next
// passes of the event loop, so that no pass holds the thread long.
constexpr quint64 sliceBytes = net::Request::stepBytes;
constexpr qint64 progressIntervalMs = 100;
bool isHttpAddress(const QByteArray& url)
{
    const QByteArray lower = url.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

} // namespace

RangeConnection::RangeConnection(SplitOwner& owner, int id, Request request)
    : owner_(owner), id_(id), ask_(std::move(request)),
      driver_(&platform::CurlDriver::forThisThread())
{
    owner_.holdOwner();
    driver_->enrol(this);
    clock_.start();
}

RangeConnection::~RangeConnection()
{
    if (gone_)
        *gone_ = true;
    if (driver_) {
        driver_->forget(this);
        driver_->leave(this);
    }
    request_.reset();
    if (holding_)
        owner_.releaseOwner();
}

bool RangeConnection::start()
{
    if (!driver_)
        return false;
    driver_->post([this] { send(); }, this);
    return true;
}

void RangeConnection::abort()
{
    if (ending_ || stopped_)
        return;
    ending_ = true;
    // Nothing more comes; the stop is told from the event loop, never inside
    // the call that ended the connection.
    if (request_)
        request_->close();
    deliverLater();
}

void RangeConnection::abandon()
{
    ending_ = true;
    stopped_ = true;
    if (request_)
        request_->close();
    if (driver_) {
        driver_->forget(this);
        driver_->leave(this);
        driver_ = nullptr;
    }
    // The owner may go with its last holder, and this connection with it.
    if (std::exchange(holding_, false))
        owner_.releaseOwner();
}

// ---- Sending ------------------------------------------------------------------

void RangeConnection::send()
{
    if (stopped_)
        return;
    std::optional<net::RequestSpec> requestSpec;
    if (!ending_)
        requestSpec = nextSpec();
    if (!requestSpec) {
        stop(abortedEnd());
        return;
    }
    request_ = std::make_unique<net::Request>(std::move(*requestSpec),
                                              static_cast<net::RequestListener&>(*this), body_);
    if (!request_->start()) {
        request_->close();
        stop(abortedEnd());
    }
}

std::optional<net::RequestSpec> RangeConnection::nextSpec()
{
    std::optional<net::RequestSpec> requestSpec;
    if (!survives([&] {
            requestSpec =
                owner_.rangeRequestSpec(ask_.address, rangeValue(ask_), ask_.validator, url_);
        }))
        return std::nullopt;
    if (!requestSpec || ending_)
        return std::nullopt;
    url_ = requestSpec->url;
    proxy_ = requestSpec->proxy;
    // Every request of the connection goes by the settings of its first.
    if (settings_)
        requestSpec->settings = settings_;
    settings_ = requestSpec->settings;
    if (!offerAcceptedBasic())
        return std::nullopt;
    requestSpec->credentials = credentialsToSend();
    return requestSpec;
}

bool RangeConnection::requestAgain(net::Request&, net::RequestSpec& next)
{
    body_.clear();
    delivered_ = 0;
    headNoted_ = false;
    std::optional<net::RequestSpec> requestSpec = nextSpec();
    if (!requestSpec) {
        abort();
        return false;
    }
    next = std::move(*requestSpec);
    return true;
}

// ---- Questions -------------------------------------------------------------------

bool RangeConnection::requestRedirect(net::Request&, const net::Redirect& redirect)
{
    noteHead();
    // Only an HTTP answer shows the part it carries.
    if (!redirect.http) {
        abort();
        return false;
    }
    bool follow = false;
    if (!survives([&] { follow = owner_.rangeRedirect(redirect); }))
        return false;
    if (ending_)
        return false;
    if (!follow) {
        abort();
        return false;
    }
    url_ = redirect.target;
    return true;
}

bool RangeConnection::requestCredentials(net::Request& request, const net::Challenge& challenge)
{
    noteHead();
    // The owner is asked once per connection; after that a challenge is the
    // response, which is refused.
    if (credentialsAsked_)
        return false;
    QByteArray user;
    QByteArray password;
    if (!askCredentials(request.headers().status(), user, password))
        return false;
    proxyAuth_ = challenge.proxy;
    if (user.isEmpty() || challenge.scheme == 0)
        return false;
    authScheme_ = challenge.scheme;
    keepCredentials(user, password);
    return true;
}

bool RangeConnection::requestCertificate(net::Request&, net::CertificateProblem problem)
{
    bool allow = false;
    if (!survives([&] { allow = owner_.rangeCertificate(problem); }))
        return false;
    if (ending_)
        return false;
    if (!allow) {
        abort();
        return false;
    }
    return true;
}

bool RangeConnection::askCredentials(int status, QByteArray& user, QByteArray& password)
{
    credentialsAsked_ = true;
    bool answered = false;
    if (!survives([&] { answered = owner_.rangeCredentials(url_, user, password); }))
        return false;
    // A password may come without a user name: the completion may find the
    // name for the host.
    if (answered && status != 407 && settings_ && settings_->httpExtras.completeCredentials)
        settings_->httpExtras.completeCredentials(net::ParsedUrl::of(url_).hostName(), user,
                                                  password);
    return !ending_;
}

bool RangeConnection::offerAcceptedBasic()
{
    if (credentialsAsked_ || !isHttpAddress(url_) || !settings_ ||
        !(settings_->httpExtras.basicWithoutChallenge || net::acceptedBasicAt(url_)))
        return true;
    QByteArray user;
    QByteArray password;
    if (!askCredentials(0, user, password))
        return false;
    if (!user.isEmpty()) {
        proxyAuth_ = false;
        authScheme_ = CURLAUTH_BASIC;
        keepCredentials(user, password);
    }
    return true;
}

void RangeConnection::keepCredentials(const QByteArray& user, const QByteArray& password)
{
    authScope_ = credentialScope();
    authUser_ = user;
    authPassword_ = password;
}

QByteArray RangeConnection::credentialScope() const
{
    return proxyAuth_ ? QByteArrayLiteral("proxy ") +
                            platform::requestProxy(url_, settings_->transport, proxy_)
                      : platform::addressOrigin(url_);
}

net::Credentials RangeConnection::credentialsToSend() const
{
    // Credentials given for one origin (or proxy) never go to another.
    if (authUser_.isEmpty() || authScope_.isEmpty() || credentialScope() != authScope_)
        return {};
    return net::Credentials{authUser_, authPassword_, authScheme_, proxyAuth_};
}

void RangeConnection::noteHead()
{
    if (headNoted_ || !request_)
        return;
    headNoted_ = true;
    if (request_->credentialsSent() && !proxyAuth_ && authScheme_ == CURLAUTH_BASIC &&
        request_->headers().status() < 400)
        net::noteBasicAccepted(platform::addressOrigin(url_));
}

// ---- The answer ----------------------------------------------------------------

ResponseFacts RangeConnection::responseFacts() const
{
    const platform::ResponseHeaders& headers = request_->headers();
    return readResponseFacts(static_cast<quint32>(headers.status()), false, headers);
}

RangeConnection::Answer RangeConnection::judge(const Request& request, const ResponseFacts& facts)
{
    if ((facts.status != 206 && facts.status != 200) || facts.encoded)
        return Answer::Refused;
    const bool sameVersion = partOfVersion(request.validator, facts.validator);
    if (facts.status == 200) {
        // The whole resource proves its version only by its validator.
        const bool whole = request.wholeAllowed || request.ask == PartRequest::Whole;
        return whole && sameVersion && facts.contentLength == request.total ? Answer::Whole
                                                                            : Answer::Refused;
    }
    if (request.ask == PartRequest::Whole || !facts.rangeFirst ||
        facts.rangeFirst != request.range.begin || facts.rangeTotal != request.total)
        return Answer::Refused;
    // Bytes of another version beside the file's would mix the two.
    return sameVersion ? Answer::Part : Answer::Unproven;
}

QString RangeConnection::rangeValue(const Request& request)
{
    const QString first =
        QStringLiteral("bytes=") + QString::number(request.range.begin) + QLatin1Char('-');
    switch (request.ask) {
    case PartRequest::Bounded:
        return first + QString::number(request.range.end - 1);
    case PartRequest::OpenEnded:
        return first;
    case PartRequest::Whole:
        break;
    }
    return {};
}

void RangeConnection::requestHead(net::Request&)
{
    noteHead();
    // Anything but what was asked for (a refusal, another version, the whole
    // resource before ranges were found refused) ends this connection; its
    // owner takes the range back.
    const Answer answer = judge(ask_, responseFacts());
    accepted_ = answer == Answer::Part || answer == Answer::Whole;
    unproven_ = answer == Answer::Unproven;
    if (!accepted_) {
        abort();
        return;
    }
    skip_ = answer == Answer::Whole ? ask_.range.begin : 0;
}

// ---- Data ------------------------------------------------------------------------

void RangeConnection::requestBody(net::Request&, std::uint64_t)
{
    // A delivery in the queue comes in its turn.
    if (!deliveryQueued_)
        deliver();
}

void RangeConnection::requestEnded(net::Request&, const net::NetResult& result)
{
    end_ = result;
    if (!deliveryQueued_)
        deliver();
}

void RangeConnection::deliverLater()
{
    if (deliveryQueued_ || stopped_ || !driver_)
        return;
    deliveryQueued_ = true;
    driver_->post(
        [this] {
            deliveryQueued_ = false;
            deliver();
        },
        this);
}

ConnectionEnd RangeConnection::abortedEnd() const
{
    return {accepted_ ? ConnectionEnd::What::Ended : ConnectionEnd::What::Refused, {}};
}

void RangeConnection::deliver()
{
    if (stopped_)
        return;
    if (busy_) {
        // An owner call of this connection runs a nested event loop: the
        // connection goes on once it has returned.
        deliverAfterCall_ = true;
        return;
    }
    if (ending_) {
        stop(abortedEnd());
        return;
    }
    if (!request_)
        return;
    if (!accepted_) {
        // Ended before any answer it could take.
        if (end_)
            stop({ConnectionEnd::What::Refused, {}});
        return;
    }
    const std::uint64_t received = request_->received();
    if (received > delivered_) {
        if (!handSlice(received))
            return;
        if (ending_) {
            stop(abortedEnd());
            return;
        }
        if (request_->wantsRoom())
            request_->makeRoom();
        if (delivered_ < request_->received()) {
            // The rest waits for the next pass, after the input that came
            // meanwhile.
            deliverLater();
            return;
        }
    }
    if (end_)
        stop(end_->ok() ? ConnectionEnd{ConnectionEnd::What::Done, {}}
                        : ConnectionEnd{ConnectionEnd::What::Failed, *end_});
}

bool RangeConnection::handSlice(std::uint64_t received)
{
    const quint64 slice = std::min<quint64>(received - delivered_, sliceBytes);
    const bool last = end_ && end_->ok() && delivered_ + slice == received;
    const qint64 now = clock_.elapsed();
    if (last || lastProgressMs_ < 0 || now - lastProgressMs_ >= progressIntervalMs) {
        lastProgressMs_ = now;
        if (!survives([&] { owner_.rangeProgress(); }))
            return false;
        if (ending_)
            return true;
    }
    delivered_ += slice;
    // The bytes go to the owner where the queue holds them, without a copy.
    quint64 left = slice;
    bool more = true;
    while (left > 0 && !ending_) {
        std::size_t length = 0;
        const char* data = body_.front(length);
        if (!data || length == 0)
            break;
        const quint64 n = std::min<quint64>({readChunk, left, length});
        const quint64 skipped = std::min<quint64>(skip_, n);
        skip_ -= skipped;
        bool wanted = true;
        if (skipped < n &&
            !survives([&] { wanted = owner_.rangeData(id_, data + skipped, n - skipped); }))
            return false;
        body_.drop(static_cast<std::size_t>(n));
        left -= n;
        if (!wanted) {
            more = false;
            break;
        }
    }
    if (!survives([&] { owner_.rangeDeliveryEnded(id_); }))
        return false;
    if (!more)
        abort();
    return true;
}

void RangeConnection::stop(ConnectionEnd end)
{
    if (stopped_)
        return;
    stopped_ = true;
    if (request_)
        request_->close();
    SplitOwner& owner = owner_;
    const int id = id_;
    const bool holding = std::exchange(holding_, false);
    // The owner may destroy this connection: nothing of it is touched after.
    owner.rangeStopped(id, end);
    if (holding)
        owner.releaseOwner();
}

} // namespace korva
