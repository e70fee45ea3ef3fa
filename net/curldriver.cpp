#include "curldriver.h"

#include "descriptorbudget.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>

namespace korva::platform
{

namespace
{

thread_local CurlDriver* threadDriver = nullptr;

void destroyMainDriver()
{
    delete threadDriver;
    threadDriver = nullptr;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlDriver& CurlDriver::forThisThread()
{
    if (!threadDriver) {
        initCurlOnce();
        threadDriver = new CurlDriver;
        if (QCoreApplication::instance() &&
            QCoreApplication::instance()->thread() == QThread::currentThread())
            qAddPostRoutine(destroyMainDriver);
    }
    return *threadDriver;
}

CurlDriver::CurlDriver()
{
    multi_ = curl_multi_init();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { onEvent(CURL_SOCKET_TIMEOUT, 0); });

    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlDriver::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlDriver::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // As many connections as the descriptors allow, the soft limit raised to
    // the hard one first: a transfer beyond them waits in libcurl's queue
    // for a connection to close instead of failing for want of a descriptor.
    const std::uint64_t allowed = transfersAllowed(raiseDescriptorLimit());
    connectionLimit_ = static_cast<long>(std::min<std::uint64_t>(allowed, LONG_MAX));
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, connectionLimit_);
}

CurlDriver::~CurlDriver()
{
    const std::unordered_set<CurlTransfer*> running = transfers_;
    for (CurlTransfer* t : running)
        if (transfers_.count(t))
            t->abandon();
    jobs_.clear();
    waiting_.clear();
    for (auto& [s, w] : watches_) {
        delete w.read;
        delete w.write;
    }
    watches_.clear();
    curl_multi_cleanup(multi_);
    if (threadDriver == this)
        threadDriver = nullptr;
}

bool CurlDriver::add(CURL* easy)
{
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
        return false;
    // libcurl asks to be driven at once for a new transfer: that is done here,
    // outside any of its callbacks, instead of a pass of the event loop later.
    long ms = -1;
    curl_multi_timeout(multi_, &ms);
    if (ms == 0)
        socketAction(CURL_SOCKET_TIMEOUT, 0);
    else
        syncTimer();
    return true;
}

void CurlDriver::remove(CURL* easy)
{
    curl_multi_remove_handle(multi_, easy);
}

void CurlDriver::unpause(CURL* easy)
{
    curl_easy_pause(easy, CURLPAUSE_CONT);
    // Unpausing may have finished the transfer (its last bytes were held).
    collectFinished();
    syncTimer();
}

void CurlDriver::enrol(CurlTransfer* transfer)
{
    transfers_.insert(transfer);
}

void CurlDriver::leave(CurlTransfer* transfer)
{
    transfers_.erase(transfer);
}

void CurlDriver::post(std::function<void()> job, const void* owner)
{
    jobs_.push_back(Job{std::move(job), owner});
    if (!jobsPosted_) {
        jobsPosted_ = true;
        QMetaObject::invokeMethod(this, &CurlDriver::runJobs, Qt::QueuedConnection);
    }
}

void CurlDriver::forget(const void* owner)
{
    for (std::deque<Job>* queue : {&jobs_, &waiting_})
        for (Job& job : *queue)
            if (job.owner == owner) {
                job.run = nullptr;
                job.owner = nullptr;
            }
}

void CurlDriver::runAfterCurl(std::function<void()> job, const void* owner)
{
    waiting_.push_back(Job{std::move(job), owner});
    // Inside an event the work is done when libcurl has returned to it;
    // otherwise (a transfer added or unpaused by its owner's own code) one
    // pass of the event loop does it, never the caller's call.
    if (eventDepth_ > 0 || waitingPosted_)
        return;
    waitingPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            waitingPosted_ = false;
            ++eventDepth_;
            runWaiting();
            --eventDepth_;
        },
        Qt::QueuedConnection);
}

void CurlDriver::runWaiting()
{
    // A job may queue more (a request it sent again): they run in this round.
    // A job that runs a nested event loop finds the rest run by the events
    // of that loop.
    while (!waiting_.empty()) {
        std::function<void()> job = std::move(waiting_.front().run);
        waiting_.pop_front();
        if (job)
            job();
    }
}

void CurlDriver::runJobs()
{
    // One job per pass of the event loop: the next pass is queued before the
    // job runs, so a job that runs a nested event loop (a modal dialog) does
    // not hold up the jobs of other bindings.
    jobsPosted_ = false;
    while (!jobs_.empty() && !jobs_.front().run)
        jobs_.pop_front();
    if (jobs_.empty())
        return;
    std::function<void()> job = std::move(jobs_.front().run);
    jobs_.pop_front();
    if (!jobs_.empty()) {
        jobsPosted_ = true;
        QMetaObject::invokeMethod(this, &CurlDriver::runJobs, Qt::QueuedConnection);
    }
    job();
}

int CurlDriver::onSocket(CURL*, curl_socket_t s, int what, void* self, void*)
{
    auto* driver = static_cast<CurlDriver*>(self);
    if (what == CURL_POLL_REMOVE)
        driver->unwatch(s);
    else
        driver->watch(s, what);
    return 0;
}

int CurlDriver::onTimer(CURLM*, long timeoutMs, void* self)
{
    static_cast<CurlDriver*>(self)->armTimer(timeoutMs);
    return 0;
}

void CurlDriver::watch(curl_socket_t s, int what)
{
    Watch& w = watches_[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(s, QSocketNotifier::Read, this);
        connect(w.read, &QSocketNotifier::activated, this,
                [this, s] { onEvent(s, CURL_CSELECT_IN); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(s, QSocketNotifier::Write, this);
        connect(w.write, &QSocketNotifier::activated, this,
                [this, s] { onEvent(s, CURL_CSELECT_OUT); });
    }
    if (w.read)
        w.read->setEnabled(wantRead);
    if (w.write)
        w.write->setEnabled(wantWrite);
}

void CurlDriver::unwatch(curl_socket_t s)
{
    // The notifiers stay, disabled, for the next socket with this number: a
    // second notifier on one descriptor would not be registered, and the one
    // being removed may be delivering its signal right now.
    auto it = watches_.find(s);
    if (it == watches_.end())
        return;
    for (QSocketNotifier* n : {it->second.read, it->second.write})
        if (n)
            n->setEnabled(false);
}

void CurlDriver::onEvent(curl_socket_t s, int mask)
{
    ++eventDepth_;
    socketAction(s, mask);
    runWaiting();
    --eventDepth_;
}

void CurlDriver::socketAction(curl_socket_t s, int mask)
{
    int running = 0;
    curl_multi_socket_action(multi_, s, mask, &running);
    collectFinished();
    syncTimer();
}

void CurlDriver::syncTimer()
{
    // libcurl calls its timer function only when the deadline it remembers
    // changes; asking after every call keeps the timer right whatever it
    // reported.
    long ms = -1;
    curl_multi_timeout(multi_, &ms);
    armTimer(ms);
}

void CurlDriver::armTimer(long ms)
{
    if (ms < 0) {
        timer_->stop();
        return;
    }
    // Mostly the deadline is the one the timer already holds: it is left
    // running, instead of being taken off the loop and put back.
    using namespace std::chrono;
    const qint64 at =
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + ms;
    if (timer_->isActive() && at == timerAt_)
        return;
    timerAt_ = at;
    timer_->start(static_cast<int>(ms));
}

void CurlDriver::collectFinished()
{
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        CURL* easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        remove(easy);
        void* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        if (owner)
            static_cast<CurlTransfer*>(owner)->finished(code);
    }
}

} // namespace korva::platform
