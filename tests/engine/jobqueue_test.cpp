// The queue of a run's downloads: how many run at once and per host, the
// order and waits of tries and retrievals, starts that fail, and a stop. Each
// case is a script of what the runner reports and how time moves, and the
// queue's calls it makes, in order.
#include "jobqueue.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <set>

namespace korva::core
{
namespace
{

// The waits run on this timer; time moves only in advance().
class HandTimer final : public JobQueue::Timer
{
public:
    // The list is held by reference and shared with ScriptRunner, so waits and starts land in one
    // sequence. The expected logs depend on that order, and the list must outlive the timer.
    explicit HandTimer(QStringList& log) : log_(log) {}

    // Holds a single pending wait: a second start() replaces the callback and due time of the
    // first. Each call is logged, so an extra or missing wait changes the log and fails the case.
    void start(qint64 ms, std::function<void()> onTimeout) override
    {
        log_.append(QStringLiteral("wait %1").arg(ms));
        dueMs_ = nowMs_ + ms;
        onTimeout_ = std::move(onTimeout);
    }
    // Dropping the callback is enough to cancel, because advance() checks it before the due time;
    // a stale dueMs_ does no harm. Nothing is logged, so expected logs show waits being set but
    // not cancelled.
    void stop() override
    {
        onTimeout_ = nullptr;
    }
    // Fires at most one callback per call, however far time moves. A wait set from inside the
    // callback counts from the new nowMs_, not from the moment the old one fell due, so a script
    // needs another "+MS" step to reach it.
    void advance(qint64 ms)
    {
        nowMs_ += ms;
        if (onTimeout_ && nowMs_ >= dueMs_) {
            // The callback is taken out before it runs, because it may lead the queue to call
            // start() again. Clearing onTimeout_ after the call would wipe out that new wait. The
            // explicit nullptr is needed since a moved-from std::function has an unspecified
            // state.
            const std::function<void()> fire = std::move(onTimeout_);
            onTimeout_ = nullptr;
            fire();
        }
    }

private:
    QStringList& log_;
    qint64 nowMs_ = 0;
    qint64 dueMs_ = 0;
    std::function<void()> onTimeout_;
};

// Stands in for the real downloads: it starts nothing, only logs what it is asked and answers from
// two fixed sets of ids. A try that was started runs until the script ends it.
class ScriptRunner final : public JobQueue::Runner
{
public:
    ScriptRunner(QStringList& log, std::set<JobId> dropped, std::set<JobId> refused)
        : log_(log), dropped_(std::move(dropped)), refused_(std::move(refused))
    {
    }

    // Only a refusal is logged; an admitted job shows up through startTry() instead. The place of
    // "drop N" in the log thus tells whether the queue asked before or after setting a wait.
    bool admit(const JobQueue::Job& job) override
    {
        if (!dropped_.count(job.id))
            return true;
        log_.append(QStringLiteral("drop %1").arg(job.id));
        return false;
    }
    // Logs the id and try number, so "start 1#2" is the second try of job 1. A refused start is
    // logged as well, and the false return is all the queue gets: the script sends no tryEnded()
    // for it.
    bool startTry(const JobQueue::Job& job) override
    {
        const bool refused = refused_.count(job.id) > 0;
        log_.append(QStringLiteral("%1 %2#%3")
                        .arg(refused ? "refuse" : "start")
                        .arg(job.id)
                        .arg(job.tryNumber));
        return !refused;
    }
    // Logged on every call, so a queue that reported the end twice, or too early, would not match
    // the expected log.
    void drained() override
    {
        log_.append(QStringLiteral("drained"));
    }

private:
    QStringList& log_;
    std::set<JobId> dropped_;
    std::set<JobId> refused_;
};

// Sets the failure alone and leaves the other fields at their defaults, so the verdicts in these
// cases turn on the kind of failure and the queue's own state.
TryOutcome outcomeOf(TryFailure failure)
{
    TryOutcome outcome;
    outcome.failure = failure;
    return outcome;
}

QString verdictText(TryVerdict verdict)
{
    switch (verdict) {
    case TryVerdict::Retry:
        return QStringLiteral("retry");
    case TryVerdict::GiveUp:
        return QStringLiteral("give up");
    case TryVerdict::Final:
        return QStringLiteral("final");
    }
    // Reached only by a value outside the three enumerators; the empty text would then show as a
    // gap between two separators in the log.
    return {};
}

struct Case {
    const char* name;
    JobQueue::Settings settings;
    // Job ids in the script, the sets and the log follow this order, starting at 1. With two
    // addresses here, a job added by "first" gets id 3.
    QStringList urls;
    std::set<JobId> dropped; // the runner lets none of these start
    std::set<JobId> refused; // the runner fails to start these
    QStringList script;      // "end N", "fail N" (broken off), "refused N"
                             // (connection refused), "repeat N", "first URL"
                             // (addFirst), "+MS" (time moves), "stop"
    QString log;             // what the queue did, ending with its counts
};

// Adds the case's addresses, runs the queue and then the script, and tells
// what happened: the runner's and the timer's calls, the verdict on each
// failure as the queue gave it before the end was reported, and at last how
// many jobs wait and run.
QString play(const Case& c)
{
    // Declared before the runner, timer and queue, since the first two keep references to it;
    // locals are destroyed in reverse order, so the list goes last.
    QStringList log;
    ScriptRunner runner(log, c.dropped, c.refused);
    auto timer = std::make_unique<HandTimer>(log);
    // Taken before the unique_ptr is moved into the queue. The move hands over ownership but
    // leaves the object where it is, so the script can still drive the timer through this
    // reference.
    HandTimer& hand = *timer;
    // The random source is a constant, which keeps --random-wait repeatable: with a wait of 2
    // seconds the case expects 1500 ms, that is 2000 × (0.5 + 0.25).
    JobQueue queue(c.settings, runner, std::move(timer), [] { return 0.25; });
    for (const QString& url : c.urls) {
        JobSpec jobSpec;
        jobSpec.url = url;
        queue.add(jobSpec);
    }
    queue.run();
    for (const QString& step : c.script) {
        // The first word is the verb and everything after the first space is the argument. A
        // "+1000" step has no space, so its number is cut from the verb itself.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (verb.startsWith(QLatin1Char('+'))) {
            hand.advance(verb.mid(1).toLongLong());
        } else if (verb == QStringLiteral("stop")) {
            queue.stop();
        } else if (verb == QStringLiteral("first")) {
            JobSpec jobSpec;
            jobSpec.url = arg;
            log.append(QStringLiteral("first is %1").arg(queue.addFirst(jobSpec)));
        } else if (verb == QStringLiteral("repeat")) {
            queue.repeatTry(arg.toULongLong());
        } else {
            // Any verb not matched so far ends up here, and one that is neither "end" nor "fail"
            // counts as a refused connection. A misspelt step therefore raises no error of its
            // own.
            const TryOutcome outcome =
                outcomeOf(verb == QStringLiteral("end")    ? TryFailure::None
                          : verb == QStringLiteral("fail") ? TryFailure::BrokenOff
                                                           : TryFailure::Refused);
            const JobId id = arg.toULongLong();
            // Asked before tryEnded(), because that call may start the next job or set a wait, and
            // the verdict has to stand ahead of those in the log. A successful end has no verdict
            // to show.
            if (verb != QStringLiteral("end"))
                log.append(verdictText(queue.verdict(id, outcome)));
            queue.tryEnded(id, outcome);
        }
    }
    // The counts show what the calls alone can't: "w1 r0" after a wait means a job is still held
    // by the timer, while "w0 r0" means nothing is left.
    log.append(QStringLiteral("w%1 r%2").arg(queue.waitingCount()).arg(queue.runningCount()));
    return log.join(QStringLiteral(" | "));
}

// Waits are given in seconds, while the log shows milliseconds. The default perHost of 0 sets no
// limit per host: "three at once" starts both a.example jobs together.
JobQueue::Settings settings(int maxRunning, int perHost = 0, int tries = 20, double wait = 0,
                            double waitRetry = 10, bool randomWait = false)
{
    JobQueue::Settings s;
    s.maxRunning = maxRunning;
    s.perHost = perHost;
    s.retry.tries = tries;
    s.retry.wait = wait;
    s.retry.waitRetry = waitRetry;
    s.retry.randomWait = randomWait;
    return s;
}

void playAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the one EXPECT_EQ below. That
        // check doesn't abort, so the remaining cases still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c), c.log);
    }
}

// Jobs 1 and 2 share a host, 3 and 4 have their own. With one per host and three at once, 1, 3 and
// 4 start and 2 is passed over; ending 3 frees a place but not the host, so 2 starts only after 1
// ends.
const QStringList threeHosts = {"http://a.example/1", "http://a.example/2", "http://b.example/1",
                                "ftp://c.example/1"};

TEST(JobQueue, RunsAtMostSoManyAtOnceAndPerHost)
{
    // clang-format off
    playAll({
        {"one at a time",              settings(1), threeHosts, {}, {},
         {"end 1", "end 2"},
         "start 1#1 | start 2#1 | start 3#1 | w1 r1"},
        {"three at once",              settings(3), threeHosts, {}, {},
         {"end 2"},
         "start 1#1 | start 2#1 | start 3#1 | start 4#1 | w0 r3"},
        {"less than one is one",       settings(0), threeHosts, {}, {},
         {},
         "start 1#1 | w3 r1"},
        {"one per host: later hosts go first",
                                       settings(3, 1), threeHosts, {}, {},
         {"end 3", "end 1"},
         "start 1#1 | start 3#1 | start 4#1 | start 2#1 | w0 r2"},
        {"two per host",               settings(4, 2), {"http://a.example/1", "http://a.example/2", "http://a.example/3", "http://b.example/1"}, {}, {},
         {"end 2"},
         "start 1#1 | start 2#1 | start 4#1 | start 3#1 | w0 r3"},
        {"the host in any case, with a port, without a scheme",
                                       settings(4, 1), {"http://A.Example/1", "a.example/2", "https://a.example:8443/3", "http://b.example/4"}, {}, {},
         {"end 1", "end 2"},
         "start 1#1 | start 4#1 | start 2#1 | start 3#1 | w0 r2"},
        {"an address without a host is not held",
                                       settings(4, 1), {"http://", "http://"}, {}, {},
         {},
         "start 1#1 | start 2#1 | w0 r2"},
        {"a wait goes with the job that may start, not the head",
                                       settings(2, 1, 20, 1), {"http://a.example/1", "http://a.example/2", "http://b.example/1"}, {}, {},
         {"+1000", "end 1", "+1000"},
         "start 1#1 | wait 1000 | start 3#1 | wait 1000 | start 2#1 | w0 r2"},
        {"everything done",            settings(2), {"http://a.example/1", "http://b.example/1"}, {}, {},
         {"end 2", "end 1"},
         "start 1#1 | start 2#1 | drained | w0 r0"},
    });
    // clang-format on
}

// With three tries, the first failure waits 1000 ms, the second 2000 ms and the third gives up;
// "+999" then "+1" pins the exact moment of the start. A repeated try keeps its number, hence
// "start 1#1" twice.
TEST(JobQueue, TriesAgainFirstAndWaitsAsThePolicySays)
{
    const QStringList two = {"http://a.example/1", "http://b.example/1"};
    // clang-format off
    playAll({
        {"the waits before tries grow by a second",
                                       settings(1, 0, 3), {"http://a.example/1"}, {}, {},
         {"fail 1", "+999", "+1", "fail 1", "+2000", "fail 1"},
         "start 1#1 | retry | wait 1000 | start 1#2 | retry | wait 2000 | start 1#3 | give up | drained | w0 r0"},
        {"a try again goes before the jobs waiting",
                                       settings(1), two, {}, {},
         {"fail 1", "+1000", "end 1"},
         "start 1#1 | retry | wait 1000 | start 1#2 | start 2#1 | w0 r1"},
        {"no try again for what a try does not mend",
                                       settings(1), two, {}, {},
         {"refused 1"},
         "start 1#1 | final | start 2#1 | w0 r1"},
        {"a wait holds every start",   settings(2), {"http://a.example/1", "http://b.example/1", "http://c.example/1"}, {}, {},
         {"fail 1", "end 2", "+1000"},
         "start 1#1 | start 2#1 | retry | wait 1000 | start 1#2 | start 3#1 | w0 r2"},
        {"-w between retrievals, none before the first",
                                       settings(1, 0, 20, 2), two, {}, {},
         {"end 1", "+2000", "end 2"},
         "start 1#1 | wait 2000 | start 2#1 | drained | w0 r0"},
        {"--random-wait scales -w",    settings(1, 0, 20, 2, 10, true), two, {}, {},
         {"end 1", "+1500"},
         "start 1#1 | wait 1500 | start 2#1 | w0 r1"},
        {"-w before a try without --waitretry",
                                       settings(1, 0, 20, 2, 0), two, {}, {},
         {"fail 1", "+2000"},
         "start 1#1 | retry | wait 2000 | start 1#2 | w1 r1"},
        {"a try made again costs no try and no wait",
                                       settings(1, 0, 20, 2), two, {}, {},
         {"repeat 1", "end 1"},
         "start 1#1 | start 1#1 | wait 2000 | w1 r0"},
        {"a job put first starts next, without a wait",
                                       settings(1, 0, 20, 2), two, {}, {},
         {"first http://c.example/1", "refused 1", "end 3", "+2000"},
         "start 1#1 | first is 3 | final | start 3#1 | wait 2000 | start 2#1 | w0 r1"},
    });
    // clang-format on
}

// Admission comes before the wait and the start after it. So a dropped job uses up no wait, and if
// it was the first, the next starts at once; a refused one has counted as a retrieval, so the next
// waits 1000 ms.
TEST(JobQueue, AStartThatFailsEndsItsJob)
{
    const QStringList three = {"http://a.example/1", "http://b.example/1", "http://c.example/1"};
    // clang-format off
    playAll({
        {"refused: the next starts",   settings(1), three, {}, {2},
         {"end 1"},
         "start 1#1 | refuse 2#1 | start 3#1 | w0 r1"},
        {"refused: it counts as a retrieval",
                                       settings(1, 0, 20, 1), three, {}, {1},
         {"+1000"},
         "refuse 1#1 | wait 1000 | start 2#1 | w1 r1"},
        {"dropped before its wait, which the next takes",
                                       settings(1, 0, 20, 1), three, {2}, {},
         {"end 1", "+1000"},
         "start 1#1 | drop 2 | wait 1000 | start 3#1 | w0 r1"},
        {"dropped first: the first retrieval waits for none",
                                       settings(1, 0, 20, 1), three, {1}, {},
         {},
         "drop 1 | start 2#1 | w1 r1"},
        {"all refused",                settings(2), three, {}, {1, 2, 3},
         {},
         "refuse 1#1 | refuse 2#1 | refuse 3#1 | drained | w0 r0"},
    });
    // clang-format on
}

// After a stop a failure gets "give up" although tries remain, and "drained" comes once the last
// running try has ended. When the stop falls in a wait with nothing running, the log shows no
// "drained", and the later "+1000" starts nothing.
TEST(JobQueue, AStopEmptiesTheQueue)
{
    const QStringList three = {"http://a.example/1", "http://b.example/1", "http://c.example/1"};
    // clang-format off
    playAll({
        {"running tries run on, nothing starts",
                                       settings(2), three, {}, {},
         {"stop", "end 1", "fail 2"},
         "start 1#1 | start 2#1 | give up | drained | w0 r0"},
        {"a stop during a wait",       settings(1), three, {}, {},
         {"fail 1", "stop", "+1000"},
         "start 1#1 | retry | wait 1000 | w0 r0"},
        {"nothing is made again",      settings(1), three, {}, {},
         {"stop", "repeat 1"},
         "start 1#1 | drained | w0 r0"},
    });
    // clang-format on
}

} // namespace
} // namespace korva::core
