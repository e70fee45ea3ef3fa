// The downloads of one run waiting for their turn and running: at most so many
// at once and so many per host, each tried again as the retry policy says, with
// the waits between retrievals and tries. The queue decides; a runner carries
// the tries out.
#pragma once

#include "jobspec.h"
#include "retrypolicy.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <list>
#include <memory>

namespace korva::core
{

// A job's name in its queue: given when it is added, never given again.
using JobId = quint64;

// Every call of the queue and every call it makes comes from one thread, the
// queue's, and every decision that needs the run's shared state (which job
// runs next, whether a try is made again, how long to wait) is made there: a
// runner may run its transfers on other event loops, but reports back on the
// queue's thread. Nothing a runner is called for may destroy the queue.
class JobQueue
{
public:
    struct Settings {
        int maxRunning = 1; // tries running at once; less than 1 counts as 1
        int perHost = 0;    // tries running at once for one host; 0: no limit
        RetrySettings retry;
    };

    // One job as the runner is handed it.
    struct Job {
        JobId id = 0;
        JobSpec jobSpec;
        int tryNumber = 1; // 1 for the first try
    };

    // Carries out the tries the queue starts.
    class Runner
    {
    public:
        virtual ~Runner() = default;
        // The first try of job is due, before the wait that may come before
        // it; asked again when it is due again (after that wait, or made
        // again by repeatTry). false drops the job without a try, as though
        // it had never been added; the runner has said why.
        virtual bool admit(const Job& job) = 0;
        // Starts try job.tryNumber of job. true: the try runs, and the runner
        // reports its end to tryEnded() (or repeatTry()) later, never from
        // inside this call. false: it could not start; the runner has said
        // why, and the job is over without another try.
        virtual bool startTry(const Job& job) = 0;
        // Nothing waits and nothing runs: told after the queue's own work
        // (a start, a try's end, the end of a wait) left it empty; may come
        // more than once.
        virtual void drained() = 0;
    };

    // The one timer the waits run on: the system's, or one a test moves by
    // hand.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Calls onTimeout once, ms (0 or more) from now, from the event loop
        // of the queue's thread and never from inside this call; a running
        // timer starts over. It never fires once stopped or destroyed.
        virtual void start(qint64 ms, std::function<void()> onTimeout) = 0;
        virtual void stop() = 0;
    };
    // A QTimer on the event loop of the thread that calls this.
    static std::unique_ptr<Timer> systemTimer();

    // random gives the chance from 0 to 1 that --random-wait scales a wait
    // by; none takes the system's random numbers.
    JobQueue(const Settings& settings, Runner& runner, std::unique_ptr<Timer> timer = systemTimer(),
             std::function<double()> random = {});
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // A job waits at the end, or at the head, where no wait comes before its
    // first try: the next to start (another form of an address that has just
    // failed). Nothing starts inside these calls.
    JobId add(JobSpec jobSpec);
    JobId addFirst(JobSpec jobSpec);

    // Starts what may start now; from then on the queue starts jobs by itself
    // as tries end and waits pass.
    void run();

    // What tryEnded(id, outcome) will make of the running try of id, for
    // the runner's messages before it reports the end: the retry policy's
    // verdict, but GiveUp for Retry once the queue has been stopped; Final
    // for an id that does not run.
    TryVerdict verdict(JobId id, const TryOutcome& outcome) const;
    // The running try of id has ended. On a Retry verdict the next try waits
    // at the head, with the wait before it; otherwise the job is over. Then
    // what may start starts.
    void tryEnded(JobId id, const TryOutcome& outcome);
    // The running try of id is made again at once, at the head, with no try
    // spent and no wait: the runner has changed what made it fail.
    void repeatTry(JobId id);

    // No job starts or is tried again any more, and every waiting one is
    // dropped; running tries run on until they are reported. The runner is
    // not called from here.
    void stop();

    int waitingCount() const
    {
        return int(waiting_.size());
    }
    int runningCount() const
    {
        return int(running_.size());
    }
    bool isIdle() const
    {
        return waiting_.empty() && running_.empty();
    }

private:
    struct Entry {
        Entry(JobId id, JobSpec&& jobSpec, bool first)
            : job{id, std::move(jobSpec), 1}, waited(first)
        {
        }

        Job job;
        QString host;        // the address's host, lower case; empty: none known
        bool waited = false; // the wait before this try is over (or none comes)
    };

    // An entry is made once, when its job is added, and moves between the
    // lists (std::list::splice) until the job is over: none is copied or
    // moved on the way, and none moves while the runner is handed its job.
    using Entries = std::list<Entry>;

    JobId enqueue(JobSpec&& jobSpec, bool first);
    // Starts jobs until none may start, and tells the runner when nothing is
    // left; a call while it runs makes it go round once more.
    void startDue();
    void startPass();
    // The first waiting job whose host has room, or waiting_.end().
    Entries::iterator nextStartable();
    // The running try of id, or running_.end().
    Entries::iterator findRunning(JobId id);
    Entries::const_iterator findRunning(JobId id) const;
    TryVerdict verdictOf(const Entry& entry, const TryOutcome& outcome) const;

    Settings settings_;
    Runner& runner_;
    std::unique_ptr<Timer> timer_;
    std::function<double()> random_;
    Entries waiting_; // in order: the head starts first
    Entries running_;
    JobId lastId_ = 0;
    bool waitRunning_ = false;   // a wait between retrievals or tries holds every start
    bool firstRetrieval_ = true; // no try has been started yet
    bool stopped_ = false;
    bool starting_ = false; // startDue() runs
    bool startAgain_ = false;
};

} // namespace korva::core
