// One more connection of a download whose file is fetched in parts: a request
// of its own that asks for one byte range of the same version of the resource
// and hands what arrives to its owner, which writes it in place.
//
// It raises none of the component's events itself: its owner reports the
// download as one. Credentials, certificate and redirect questions go to the
// owner.
//
// Every call it makes to its owner comes after libcurl has returned, from the
// event loop; rangeStopped may destroy the connection, and it touches nothing
// of itself after it. A connection destroyed by its owner tells nothing more.
#pragma once

#include "bytequeue.h"
#include "curldriver.h"
#include "outputdecision.h"
#include "rangesplit.h"
#include "request.h"
#include "splitowner.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace korva
{

class RangeConnection final : private net::RequestListener, private platform::CurlTransfer
{
public:
    // What the connection asks for: bytes [range.begin, range.end) of a
    // resource of total bytes whose strong validator is validator (sent as
    // If-Range, and compared with the response's).
    struct Request {
        QString address;
        ByteRange range;
        quint64 total = 0;
        QString validator;
        // A server that answers with the whole resource (of the same version)
        // is read from range.begin on: the fall-back once ranges were refused.
        bool wholeAllowed = false;
        // How the range is asked for (a Whole request takes only the whole
        // resource).
        PartRequest ask = PartRequest::Bounded;
    };

    // What a response carries: the part asked for, or the whole resource, of
    // the same version and unencoded; a part that does not prove its version
    // (the file's strong validator missing or another); anything else.
    enum class Answer { Part, Whole, Unproven, Refused };
    static Answer judge(const Request& request, const ResponseFacts& facts);
    // The Range header's value for request; empty for a Whole request.
    static QString rangeValue(const Request& request);

    // The connection id of owner's split, asking for request. Nothing is
    // sent before start().
    RangeConnection(SplitOwner& owner, int id, Request request);
    ~RangeConnection();
    RangeConnection(const RangeConnection&) = delete;
    RangeConnection& operator=(const RangeConnection&) = delete;

    // Sends the request from the event loop; from then on the owner hears of
    // its data through SplitOwner::rangeData and of its end, always, through
    // SplitOwner::rangeStopped. False (nothing is told) when the thread has
    // no driver.
    bool start();
    // Ends the connection: no more data; its stop is told from the event loop.
    void abort();
    // The response was the part or the resource asked for: bytes of it came,
    // or would have. False before the response and after a refusal.
    bool answered() const
    {
        return accepted_;
    }
    // The response was refused as a part that does not prove its version.
    bool unproven() const
    {
        return unproven_;
    }

private:
    // ---- net::RequestListener
    void requestConnected(net::Request&) override {}
    void requestHead(net::Request& request) override;
    void requestBody(net::Request& request, std::uint64_t fresh) override;
    void requestEnded(net::Request& request, const net::NetResult& result) override;
    bool requestRedirect(net::Request& request, const net::Redirect& redirect) override;
    bool requestCredentials(net::Request& request, const net::Challenge& challenge) override;
    bool requestCertificate(net::Request& request, net::CertificateProblem problem) override;
    bool requestAgain(net::Request& request, net::RequestSpec& next) override;

    // ---- platform::CurlTransfer: enrolled with the driver only to let go of
    // the owner when the driver goes away with the application.
    void finished(CURLcode) override {}
    void abandon() override;

    // The first request: what it goes by, and its sending.
    void send();
    // What the next sending goes by, to url_: the owner's requestSpec with the
    // credentials this connection may send there; none when it cannot go.
    std::optional<net::RequestSpec> nextSpec();
    // Before a request to an origin that accepted Basic credentials from
    // this thread (or when the settings send Basic at once): the owner's
    // credentials go with it. False when the connection ended meanwhile.
    bool offerAcceptedBasic();
    // Asks the owner for credentials (once per connection) and completes
    // them as the settings say; false when the connection ended meanwhile.
    bool askCredentials(int status, QByteArray& user, QByteArray& password);
    void keepCredentials(const QByteArray& user, const QByteArray& password);
    // Where the kept credentials may go on the next request: the origin of
    // url_, or for a proxy's credentials the proxy it goes through.
    QByteArray credentialScope() const;
    // The kept credentials, when they may go with the next request.
    net::Credentials credentialsToSend() const;
    // Once per response head: notes accepted Basic credentials.
    void noteHead();
    // The facts of the response that judge() reads.
    ResponseFacts responseFacts() const;

    // Hands the next slice of what the queue holds to the owner, or stops
    // once every byte of an ended request is handed over.
    void deliver();
    // Hands over the next slice (at most sliceBytes) of the received bytes:
    // the progress first, then the data, then the delivery's end. False when
    // the owner destroyed the connection meanwhile.
    bool handSlice(std::uint64_t received);
    // Queues deliver() for a later pass of the event loop.
    void deliverLater();
    // Stops with end: tells the owner, which may destroy this connection.
    void stop(ConnectionEnd end);
    // The end told once an aborted connection stops.
    ConnectionEnd abortedEnd() const;

    // Makes one call to the owner with the connection marked busy, so that a
    // nested event loop inside it neither delivers nor stops this connection
    // meanwhile; false when the call destroyed it.
    template <typename Call> bool survives(Call call)
    {
        bool gone = false;
        bool* outer = gone_;
        gone_ = &gone;
        const bool wasBusy = busy_;
        busy_ = true;
        call();
        if (gone) {
            if (outer)
                *outer = true;
            return false;
        }
        busy_ = wasBusy;
        gone_ = outer;
        if (!busy_ && deliverAfterCall_) {
            deliverAfterCall_ = false;
            deliverLater();
        }
        return true;
    }

    SplitOwner& owner_;
    // The owner's name for this connection.
    const int id_;
    Request ask_;
    QPointer<platform::CurlDriver> driver_;
    // The owner is held: from construction until the stop (or the driver's end).
    bool holding_ = true;
    // Set while an owner call runs: the connection was destroyed.
    bool* gone_ = nullptr;
    // An owner call runs: deliveries and the stop wait for its return.
    bool busy_ = false;
    // A delivery waits in the driver's queue.
    bool deliveryQueued_ = false;
    // A delivery came while an owner call ran: it follows the call's return.
    bool deliverAfterCall_ = false;

    // ---- The request
    // The address the request goes to now (changes on redirects); empty
    // until the first request.
    QByteArray url_;
    // The proxy the owner chose for the request to url_ (none: the rules or
    // the environment choose), the scope of a proxy's credentials.
    std::optional<QByteArray> proxy_;
    // What the request goes by; taken with its first requestSpec.
    net::NetSettingsPtr settings_;
    platform::ByteQueue body_;
    std::unique_ptr<net::Request> request_;
    // How the request ended, told while bytes still waited to be handed over.
    std::optional<net::NetResult> end_;
    bool headNoted_ = false;
    // Body bytes of the request handed to the owner (skipped ones included).
    std::uint64_t delivered_ = 0;
    QElapsedTimer clock_;
    qint64 lastProgressMs_ = -1;

    // ---- Credentials: asked once per connection
    bool credentialsAsked_ = false;
    QByteArray authScope_; // where they may go: the origin, or the proxy
    QByteArray authUser_;
    QByteArray authPassword_;
    bool proxyAuth_ = false;
    long authScheme_ = 0;

    // ---- The answer
    // The response was checked and found to be the part asked for.
    bool accepted_ = false;
    // The response was refused as a part that does not prove its version.
    bool unproven_ = false;
    // Leading bytes of a whole resource that come before the range.
    quint64 skip_ = 0;
    // The connection is being ended: nothing more is handed over.
    bool ending_ = false;
    bool stopped_ = false;
};

} // namespace korva
