// Drives libcurl's multi interface from the Qt event loop of one thread: a
// socket notifier per socket libcurl watches, and one timer for its time-outs.
//
// Nothing here calls back into a binding's caller. When libcurl has returned,
// the driver tells the transfers that finished (Transfer::finished, which only
// records) and runs the queued dispatch in a later pass of the event loop, so
// callbacks never run inside libcurl and a nested event loop keeps the
// connections going. Work that need not wait for a pass of its own (the
// requests of the command line) runs straight after libcurl has returned
// instead (runAfterCurl).
#pragma once

#include <QObject>
#include <curl/curl.h>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace korva::platform
{

// One easy handle's owner, told when libcurl has finished with it.
class CurlTransfer
{
public:
    virtual void finished(CURLcode code) = 0;
    // The driver is going away with the application: give back every
    // reference without calling anybody back.
    virtual void abandon() = 0;

protected:
    ~CurlTransfer() = default;
};

class CurlDriver : public QObject
{
    Q_OBJECT
public:
    // The driver of the calling thread, created on first use and destroyed
    // with the application object.
    static CurlDriver& forThisThread();

    // Starts the transfer; its CURLOPT_PRIVATE must be the CurlTransfer.
    bool add(CURL* easy);
    // Stops the transfer at once, without telling it.
    void remove(CURL* easy);
    // Lets a paused transfer receive again.
    void unpause(CURL* easy);

    // Transfers register while they live, so the driver can abandon the ones
    // still running when it is destroyed.
    void enrol(CurlTransfer* transfer);
    void leave(CurlTransfer* transfer);

    // Runs job in a later pass of the event loop, one job per pass and in
    // order, so that a job running a nested event loop holds up no other.
    // An owner may take back the jobs it posted that have not run (forget).
    void post(std::function<void()> job, const void* owner = nullptr);
    void forget(const void* owner);
    // Runs job once libcurl has returned to the socket or timer event being
    // handled, with every other job of that event, in order (one made by a
    // job runs in the same round); outside such an event, from one pass of
    // the event loop for all of them. Never inside a libcurl call, and never
    // inside the call that asked for it. forget takes these back too.
    void runAfterCurl(std::function<void()> job, const void* owner);

    // Shares the connection cache with every transfer of this thread.
    CURLM* multi() const
    {
        return multi_;
    }
    // The most connections open at once (CURLMOPT_MAX_TOTAL_CONNECTIONS),
    // from the descriptor limit when the driver was created.
    long connectionLimit() const
    {
        return connectionLimit_;
    }

    ~CurlDriver() override;

private:
    CurlDriver();
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int onSocket(CURL* easy, curl_socket_t s, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t s, int what);
    void unwatch(curl_socket_t s);
    // An event of a socket or of the timer: libcurl is driven, then the work
    // waiting for its return is done.
    void onEvent(curl_socket_t s, int mask);
    void socketAction(curl_socket_t s, int mask);
    void runWaiting();
    void collectFinished();
    void syncTimer();
    // The timer rings in ms milliseconds; never for ms < 0.
    void armTimer(long ms);
    void runJobs();

    CURLM* multi_ = nullptr;
    QTimer* timer_ = nullptr;
    qint64 timerAt_ = 0; // when the running timer rings, on the steady clock
    std::unordered_map<curl_socket_t, Watch> watches_;
    struct Job {
        std::function<void()> run; // empty once its owner took it back
        const void* owner = nullptr;
    };
    std::deque<Job> jobs_;
    // What waits for libcurl's return (runAfterCurl).
    std::deque<Job> waiting_;
    int eventDepth_ = 0;         // inside onEvent (nested event loops count)
    bool waitingPosted_ = false; // a pass of the event loop runs waiting_
    std::unordered_set<CurlTransfer*> transfers_;
    bool jobsPosted_ = false;
    long connectionLimit_ = 0;
};

} // namespace korva::platform
