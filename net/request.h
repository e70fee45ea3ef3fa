// One request on one libcurl easy handle, on the thread's driver: it sends
// what its RequestSpec says, collects the response head, queues the body for
// its reader (inflating it when the run's settings ask, pausing the
// connection while the reader is behind) and watches the connection's
// silence. Its libcurl callbacks only record; what they recorded reaches the
// RequestListener from a job of the driver's queue, one job per pass of the
// event loop, or for a direct request once libcurl has returned (see
// requestlistener.h). It follows redirects, answers
// challenges and gets past certificate problems only as its listener's
// answers to its questions decide.
#pragma once

#include "bodydecoder.h"
#include "bytequeue.h"
#include "curldriver.h"
#include "netresult.h"
#include "readwatch.h"
#include "requestlistener.h"
#include "requestspec.h"
#include "responseheaders.h"

#include <QByteArray>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

namespace korva::net
{

class Request final : private platform::CurlTransfer
{
public:
    // Above this much held for the reader (queued, with encoded bytes not yet
    // inflated) the connection pauses; below half of it, it reads on. A
    // decoded body is inflated only up to it.
    static constexpr std::uint64_t pauseAbove = 8 * 1024 * 1024;
    // The most one step of inflating adds.
    static constexpr std::uint64_t stepBytes = 1024 * 1024;

    // The body goes into body, which the owner reads and which outlives the
    // request (what is queued stays readable once it has gone). Nothing is
    // sent before start().
    Request(RequestSpec requestSpec, RequestListener& listener, platform::ByteQueue& body);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Opens the handle and hands it to the driver; false when libcurl has no
    // handle for it or the driver refuses it.
    bool start();
    // The handle goes: no more bytes and no more listener calls. The head and
    // what was queued stay for the owner's queries.
    void close();

    // While held (the owner is busy: inside a call of its own caller, which
    // may run a nested event loop, or a step that posts work of its own),
    // nothing is told and no pass is queued: what comes meanwhile is told
    // from a pass queued when the last hold is released.
    void hold()
    {
        ++holds_;
    }
    void release();
    // A hold for one scope; none when request is null.
    class Held
    {
    public:
        explicit Held(Request* request) : request_(request)
        {
            if (request_)
                request_->hold();
        }
        ~Held()
        {
            if (request_)
                request_->release();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        Request* request_;
    };

    // The reader took bytes: inflates into the room left, and lets a paused
    // connection read on once less than half the limit is held.
    void makeRoom();
    // Whether makeRoom() may do anything: the connection is paused or encoded
    // bytes wait for room.
    bool wantsRoom() const
    {
        return paused_ || (decoder_ && decoder_->hasWork());
    }

    // ---- What came
    const RequestSpec& requestSpec() const
    {
        return spec_;
    }
    bool connected() const
    {
        return connected_;
    }
    // The final response's head is in.
    bool headComplete() const
    {
        return headComplete_;
    }
    const platform::ResponseHeaders& headers() const
    {
        return headers_;
    }
    // Changes with every line added to the head (trailers included), so that
    // what an owner made of it can tell it is out of date.
    std::uint64_t headRevision() const
    {
        return headRevision_;
    }
    // The head in is the response's: the request follows no redirect and
    // answers no challenge from it (for FTP, always).
    bool settled() const
    {
        return !spec_.http || settled_;
    }
    // The end has been told (requestEnded).
    bool ended() const
    {
        return toldEnd_;
    }
    // The head this request sent: as libcurl's trace showed it when traced,
    // else the block it was given.
    const QByteArray& requestHead() const
    {
        return requestHead_.isEmpty() ? spec_.headerBlock : requestHead_;
    }
    bool headOnly() const
    {
        return headOnly_;
    }
    bool credentialsSent() const
    {
        return credentialsSent_;
    }
    // Whether only the close of its connection would end the response's body
    // (no Content-Length, no chunked coding).
    bool closeDelimited() const;
    // Body bytes queued (decoded, when decoding) since the request was sent.
    std::uint64_t received() const
    {
        return received_;
    }
    // libcurl has finished the transfer, and how.
    bool done() const
    {
        return done_;
    }
    CURLcode doneCode() const
    {
        return doneCode_;
    }
    // How the body has ended; nothing while more is to come.
    std::optional<NetResult> bodyEnd() const;
    // The result of a transfer libcurl ended with a failure (doneCode()), or
    // the request's own verdict when it ended itself.
    NetResult failure() const;
    // How the request ended itself (a redirect it may not follow, a
    // certificate it may not accept, no handle); none while libcurl decides.
    const std::optional<NetResult>& verdict() const
    {
        return verdict_;
    }
    // The length the response announced; -1 when unknown.
    curl_off_t contentLength() const;
    // The schemes the last challenge offered (CURLAUTH_* bits), the proxy's
    // or the origin's.
    long offeredSchemes(bool proxy) const;
    // The TLS library's verdict on the peer's certificate.
    long verifyResult() const;
    const char* errorText() const
    {
        return errorText_;
    }

private:
    void finished(CURLcode code) override;
    // Driver going away: the owner, enrolled, is told; nothing to do here.
    void abandon() override {}
    enum class Handle { Same, New };
    // Tells the listener what is new; false when it destroyed the request.
    bool tellAll();
    // Makes one listener call; false when the listener destroyed the request.
    template <typename Call> bool survives(Call call)
    {
        bool* gone = gone_;
        call();
        return !*gone;
    }
    bool followRedirect();
    bool answerChallenge();
    bool checkCertificate();
    // Goes again (a new handle after a redirect or for a skipped check, the
    // same one for credentials: libcurl keeps what the challenge said, a
    // Digest nonce or an NTLM connection) with what requestAgain answers.
    bool sendAgain(Handle handle);
    // Ends with the request's own verdict.
    bool endWith(NetResult result);
    Verb redirectVerb() const;
    bool isRedirect() const;
    bool resend();
    // The body that came is nobody's: what is held of it goes, what still
    // comes is dropped, and a connection paused while it filled the queue
    // reads on.
    void dropBody();
    void applyRequestHead(const QByteArray& headerBlock);
    void applyBody();
    void applyCredentials(const Credentials& credentials);
    void closeHandle();
    void resetResponse();

    // Queues a pass (once) that tells the listener what was recorded.
    void wake();
    void pass();

    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onTrace(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    // The connection is ready for the request: the read time-out starts.
    static int onPrereq(void* self, char*, char*, int, int);
    // Set only for a request with a body: what goes out counts against the
    // read time-out as what comes in does.
    static int onTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent);
    // The read time-out has passed: the request ends as libcurl's own
    // time-out would end it.
    void silence();
    bool takeHeaderLine(const QByteArray& line);
    void takeBody(const char* data, size_t length);
    std::uint64_t heldBytes() const;
    // Lets a paused connection read on.
    void resumeReading();
    bool isChallengeToAnswer(int status) const;

    // ---- For the request's whole life
    RequestSpec spec_;
    const bool direct_; // told after libcurl returns, not from a pass of its own
    RequestListener& listener_;
    platform::ByteQueue& body_;
    QPointer<platform::CurlDriver> driver_;
    CURL* easy_ = nullptr;
    struct curl_slist* headerList_ = nullptr;      // the header lines handed to libcurl
    struct curl_slist* proxyHeaderList_ = nullptr; // those for the proxy alone
    QByteArray customVerb_;                        // the verb libcurl sends, kept for it
    platform::ReadWatch readWatch_{[this] { silence(); }};
    bool closed_ = false;
    int holds_ = 0;
    // Decisions that outlive one response.
    int redirects_ = 0;             // redirects followed
    bool credentialsAsked_ = false; // requestCredentials was asked
    bool skipPeer_ = false;         // the listener let the peer check go
    bool skipHost_ = false;         // the listener let the host check go

    // ---- The listener's side
    bool passQueued_ = false; // a pass waits in the driver's queue
    bool inPass_ = false;     // a pass is telling the listener
    bool passAgain_ = false;  // something came during a pass: another follows it
    bool* gone_ = nullptr;    // set while telling: the request was destroyed
    bool toldConnected_ = false;
    bool toldHead_ = false;
    bool toldEnd_ = false;
    std::uint64_t toldBody_ = 0;

    // ---- One response; going again starts from a fresh one
    QByteArray requestHead_; // the head libcurl sent, when traced
    bool headOnly_ = false;  // a HEAD request: the response has no body
    platform::ResponseHeaders headers_;
    std::uint64_t headRevision_ = 0;
    bool headComplete_ = false;   // the final response's head is in
    bool settled_ = false;        // ... and it is the response (see settled())
    bool repeatWhenDone_ = false; // credentials go once the challenge is read
    std::optional<NetResult> verdict_;
    bool headerOverflow_ = false;  // the head passed the limit
    bool discardBody_ = false;     // the body is nobody's (a redirect, a challenge)
    bool credentialsSent_ = false; // the request carries credentials
    bool endedAtHead_ = false;     // ended at its head: only a close delimited it
    bool connected_ = false;       // the connection is made: the request goes
    bool done_ = false;            // libcurl has finished the transfer
    CURLcode doneCode_ = CURLE_OK; // how it finished
    char errorText_[CURL_ERROR_SIZE] = {};
    std::uint64_t received_ = 0; // body bytes queued since the request
    bool paused_ = false;        // libcurl paused: the queue is full
    bool codingChosen_ = false;  // the body's Content-Encoding was looked at
    std::unique_ptr<platform::BodyDecoder> decoder_;
    curl_off_t sent_ = 0; // body bytes sent, as libcurl last told
};

} // namespace korva::net
