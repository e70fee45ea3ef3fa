#include "jobqueue.h"

#include "parsedurl.h"

#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace korva::core
{

namespace
{

class SystemTimer final : public JobQueue::Timer
{
public:
    SystemTimer()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The handler may start the timer again, which replaces it.
            const std::function<void()> onTimeout = std::move(onTimeout_);
            onTimeout_ = nullptr;
            if (onTimeout)
                onTimeout();
        });
    }

    void start(qint64 ms, std::function<void()> onTimeout) override
    {
        onTimeout_ = std::move(onTimeout);
        // Short waits to the millisecond, long ones as the system likes best.
        timer_.setTimerType(ms >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
        timer_.start(std::chrono::milliseconds(std::max<qint64>(0, ms)));
    }

    void stop() override
    {
        timer_.stop();
        onTimeout_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> onTimeout_;
};

// The host of url as libcurl connects to it (an address without a scheme is
// taken as libcurl guesses it); empty when it names none.
QString hostOf(const QString& url)
{
    return QString::fromUtf8(net::ParsedUrl::of(url.toUtf8()).host);
}

} // namespace

std::unique_ptr<JobQueue::Timer> JobQueue::systemTimer()
{
    return std::make_unique<SystemTimer>();
}

JobQueue::JobQueue(const Settings& settings, Runner& runner, std::unique_ptr<Timer> timer,
                   std::function<double()> random)
    : settings_(settings), runner_(runner), timer_(std::move(timer)), random_(std::move(random))
{
    settings_.maxRunning = std::max(1, settings_.maxRunning);
    if (!random_)
        random_ = [] { return QRandomGenerator::global()->generateDouble(); };
}

JobQueue::~JobQueue()
{
    timer_->stop();
}

JobId JobQueue::add(JobSpec jobSpec)
{
    return enqueue(std::move(jobSpec), false);
}

JobId JobQueue::addFirst(JobSpec jobSpec)
{
    return enqueue(std::move(jobSpec), true);
}

JobId JobQueue::enqueue(JobSpec&& jobSpec, bool first)
{
    ++lastId_;
    Entry& entry = first ? waiting_.emplace_front(lastId_, std::move(jobSpec), true)
                         : waiting_.emplace_back(lastId_, std::move(jobSpec), false);
    // The per-host limit is the only reader of the host.
    if (settings_.perHost > 0)
        entry.host = hostOf(entry.job.jobSpec.url);
    return lastId_;
}

void JobQueue::run()
{
    startDue();
}

JobQueue::Entries::iterator JobQueue::findRunning(JobId id)
{
    return std::find_if(running_.begin(), running_.end(),
                        [id](const Entry& e) { return e.job.id == id; });
}

JobQueue::Entries::const_iterator JobQueue::findRunning(JobId id) const
{
    return std::find_if(running_.cbegin(), running_.cend(),
                        [id](const Entry& e) { return e.job.id == id; });
}

TryVerdict JobQueue::verdictOf(const Entry& entry, const TryOutcome& outcome) const
{
    const TryVerdict verdict = verdictFor(outcome, entry.job.tryNumber, settings_.retry);
    // Once stopped, the queue makes no try again.
    return stopped_ && verdict == TryVerdict::Retry ? TryVerdict::GiveUp : verdict;
}

TryVerdict JobQueue::verdict(JobId id, const TryOutcome& outcome) const
{
    const auto it = findRunning(id);
    return it == running_.cend() ? TryVerdict::Final : verdictOf(*it, outcome);
}

void JobQueue::tryEnded(JobId id, const TryOutcome& outcome)
{
    const auto it = findRunning(id);
    if (it == running_.end())
        return;
    if (verdictOf(*it, outcome) == TryVerdict::Retry) {
        ++it->job.tryNumber;
        it->waited = false;
        waiting_.splice(waiting_.begin(), running_, it);
    } else {
        running_.erase(it);
    }
    startDue();
}

void JobQueue::repeatTry(JobId id)
{
    const auto it = findRunning(id);
    if (it == running_.end())
        return;
    if (!stopped_) {
        it->waited = true;
        waiting_.splice(waiting_.begin(), running_, it);
    } else {
        running_.erase(it);
    }
    startDue();
}

void JobQueue::stop()
{
    stopped_ = true;
    waiting_.clear();
    waitRunning_ = false;
    timer_->stop();
}

void JobQueue::startDue()
{
    // A runner's call back into the queue (a job added, a try ended at once)
    // makes the pass under way go round again, never a pass inside a pass.
    if (starting_) {
        startAgain_ = true;
        return;
    }
    starting_ = true;
    do {
        startAgain_ = false;
        startPass();
    } while (startAgain_);
    starting_ = false;
    if (isIdle())
        runner_.drained();
}

JobQueue::Entries::iterator JobQueue::nextStartable()
{
    if (settings_.perHost <= 0)
        return waiting_.begin();
    return std::find_if(waiting_.begin(), waiting_.end(), [this](const Entry& waiting) {
        if (waiting.host.isEmpty())
            return true;
        const auto sameHost = std::count_if(running_.cbegin(), running_.cend(),
                                            [&](const Entry& e) { return e.host == waiting.host; });
        return sameHost < settings_.perHost;
    });
}

void JobQueue::startPass()
{
    while (!stopped_ && !waitRunning_ && int(running_.size()) < settings_.maxRunning) {
        const auto it = nextStartable();
        if (it == waiting_.end())
            return;
        // Out of the list while the runner looks at it, so that nothing it
        // does to the queue (a job added, a stop) touches this one; the job
        // before it marks its place, which jobs added at either end leave.
        const bool head = it == waiting_.begin();
        const auto before = head ? waiting_.end() : std::prev(it);
        Entries taken;
        taken.splice(taken.end(), waiting_, it);
        Entry& entry = taken.front();
        if (entry.job.tryNumber == 1 && !runner_.admit(entry.job))
            continue;
        if (stopped_)
            return;
        const double wait = entry.waited ? 0
                                         : waitBefore(entry.job.tryNumber, firstRetrieval_,
                                                      settings_.retry, random_());
        if (wait > 0) {
            // The job waits its turn where it stood, and every start with it.
            entry.waited = true;
            waiting_.splice(head ? waiting_.begin() : std::next(before), taken);
            waitRunning_ = true;
            timer_->start(qint64(wait * 1000), [this] {
                waitRunning_ = false;
                startDue();
            });
            return;
        }
        firstRetrieval_ = false;
        const JobId id = entry.job.id;
        running_.splice(running_.end(), taken);
        if (!runner_.startTry(running_.back().job)) {
            if (const auto refused = findRunning(id); refused != running_.end())
                running_.erase(refused);
        }
    }
}

} // namespace korva::core
