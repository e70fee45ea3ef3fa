// A download's job on its own, without a binding: where a response table
// leaves it, what it stores, and how it ends.
#include "downloadjob.h"
#include "outputdecision.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

using namespace korva;
using core::DownloadJob;
using core::JobEnd;
using core::JobOutcome;
using core::JobState;
using What = DownloadJob::ResponseStep::What;

namespace
{

// The fallback text keeps a file that cannot be opened apart from an empty one, which reads as an
// empty array.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Each row takes a fresh job through planRequest, respond, store and finish, in that order, and
// checks the state after planning, after the response and after the finish. store is called just
// for rows whose step is Store.
TEST(DownloadJob, ResponseTableStatesStoresAndEnds)
{
    const QByteArray resource = "0123456789";
    // clang-format off
    const struct {
        const char* name;
        const char* existing;  // the file at the name before (null: none)
        bool continueAsked;    // -c
        bool keepErrorBody;
        bool folderIsAFile;    // a file stands where the download's folder should be
        quint32 status;
        bool ranged;           // a 206 from the byte the plan asked for
        // What respond must answer. It also decides which later checks apply to the row.
        What step;
        JobState afterResponse;
        // Compared just when the step is Store; the other rows carry true without its being looked
        // at.
        bool storeGoesOn;      // store() lets the request go on
        // The same as afterResponse except in the "bytes differ" row, where store moves the job
        // from Receiving to Restarting.
        JobState atEnd;
        // Compared with the response step's own end when the step is Refused, and with the end
        // from finish otherwise.
        JobEnd end;
        const char* file;      // the file afterwards ("(none)": no file)
    } cases[] = {
        {"new file",         nullptr,     false, false, false, 200, false, What::Store,   JobState::Receiving,   true,  JobState::Receiving,   {JobOutcome::Stored},                 "0123456789"},
        {"continued",        "01234",     true,  false, false, 206, true,  What::Store,   JobState::Receiving,   true,  JobState::Receiving,   {JobOutcome::Stored},                 "0123456789"},
        {"started over",     "012",       true,  false, false, 200, false, What::Store,   JobState::Receiving,   true,  JobState::Receiving,   {JobOutcome::Stored},                 "0123456789"},
        {"bytes differ",     "01x34",     true,  false, false, 206, true,  What::Store,   JobState::Receiving,   false, JobState::Restarting,  {JobOutcome::Incomplete},             "01x34"},
        {"nothing to do",    "0123456789", true, false, false, 416, false, What::Stop,    JobState::NothingToDo, true,  JobState::NothingToDo, {JobOutcome::NothingToDo},            "0123456789"},
        {"no body",          nullptr,     false, false, false, 204, false, What::NoBody,  JobState::NoBody,      true,  JobState::NoBody,      {JobOutcome::Transport},              "(none)"},
        {"server failure",   nullptr,     false, false, false, 500, false, What::Refused, JobState::Planned,     true,  JobState::Planned,     {JobOutcome::HttpStatus, 500},        "(none)"},
        {"error body kept",  nullptr,     false, true,  false, 404, false, What::Store,   JobState::Receiving,   true,  JobState::Receiving,   {JobOutcome::HttpStatus, 404},        "0123456789"},
        {"file not opened",  nullptr,     false, false, true,  200, false, What::Failed,  JobState::Failed,      true,  JobState::Failed,      {JobOutcome::FileFailed, ENOTDIR},    "(none)"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString folder = dir.path();
        // With a plain file at the folder's path, f.txt would have to lie beneath a file, so
        // opening it fails with the ENOTDIR that the row expects.
        if (c.folderIsAFile) {
            folder = dir.filePath(QStringLiteral("folder"));
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        const QString name = QStringLiteral("f.txt");
        const QString path = folder + QLatin1Char('/') + name;
        // The file closes at the end of this block, so its bytes are on disk before the job plans
        // its request.
        if (c.existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(c.existing);
        }
        core::JobSpec jobSpec;
        jobSpec.continueExisting = c.continueAsked;
        jobSpec.keepErrorBody = c.keepErrorBody;
        jobSpec.recordOrigin = false;
        DownloadJob job(jobSpec, QStringLiteral("http://example.test/f.txt"), nullptr);
        EXPECT_EQ(job.state(), JobState::Idle);

        // The plan's rangeStart is the byte a ranged row answers from, so planning has to come
        // before the response is made up.
        const DownloadJob::Plan plan = job.planRequest(folder, name, [] { return 0u; });
        ASSERT_FALSE(plan.refused);
        EXPECT_EQ(job.state(), JobState::Planned);

        ResponseFacts facts;
        facts.status = c.status;
        // Every status but 204 starts with the full ten bytes, the 404 included, which is why its
        // kept error body reads "0123456789".
        QByteArray body = c.status == 204 ? QByteArray() : resource;
        // Plays a server that grants the range asked for. rangeLast is the index of the last byte,
        // 9 for ten bytes, while rangeTotal is the count. A start of 3, for example, would make
        // the body "3456789", seven bytes long.
        if (c.ranged) {
            facts.rangeFirst = plan.rangeStart;
            facts.rangeLast = resource.size() - 1;
            facts.rangeTotal = resource.size();
            body = resource.mid(static_cast<qsizetype>(plan.rangeStart));
        }
        // In the 416 row body still holds the resource, which is not what such an answer carries,
        // so its length is left unset. The 204 row does state a length, of 0.
        if (c.status != 416)
            facts.contentLength = body.size();
        const DownloadJob::ResponseStep step = job.respond(
            facts, folder, name, [] { return DownloadJob::SplitChance{}; }, nullptr);
        EXPECT_EQ(step.what, c.step);
        EXPECT_EQ(job.state(), c.afterResponse);
        // A refusal brings its end along with the step, here HttpStatus with code 500.
        if (step.what == What::Refused) {
            EXPECT_EQ(step.end, c.end);
        }

        // The whole body goes in with one call. In the "bytes differ" row the file has x at index
        // 2 where the resource has 2, so store answers false.
        if (step.what == What::Store) {
            EXPECT_EQ(job.store(body.constData(), quint64(body.size()), true, nullptr),
                      c.storeGoesOn);
        }
        // A refused response ends its request with a failure of its own.
        const bool transportOk = step.what != What::Refused;
        // The callback opens the output just when it is not settled yet, so a file opened during
        // respond is not opened again. The "file not opened" row reports a good transport here and
        // must still end as FileFailed.
        const JobEnd end = job.finish(false, transportOk, step.what != What::NoBody, [&] {
            return job.outputSettled() || job.openAtFirstData(folder, name).opened;
        });
        EXPECT_EQ(job.state(), c.atEnd);
        // The refused row's end was compared above, so what finish answers for it is left
        // unchecked.
        if (step.what != What::Refused) {
            EXPECT_EQ(end.outcome, c.end.outcome);
            EXPECT_EQ(end.code, c.end.code);
        }
        // A kept error body goes to a name of its own, never the resource's.
        const QString written = c.keepErrorBody ? folder + QLatin1Char('/') + *step.name : path;
        // The job is still alive here, so this also shows that its bytes are on disk once finish
        // has returned, not just when the job is destroyed.
        EXPECT_EQ(contentOf(written), QByteArray(c.file));
    }
}

// A continued file whose bytes do not repeat stays as it is: the job asks
// again for the whole resource, which goes to a name of its own.
TEST(DownloadJob, SecondRequestLeavesAFileThatDiffers)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("f.txt");
    QFile old(dir.filePath(name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("01x34");
    // old lives until the end of the test, so it has to be closed by hand for its buffered bytes
    // to reach the disk before the job runs.
    old.close();
    core::JobSpec jobSpec;
    jobSpec.continueExisting = true;
    jobSpec.recordOrigin = false;
    DownloadJob job(jobSpec, QStringLiteral("http://example.test/f.txt"), nullptr);
    const auto noSplit = [] { return DownloadJob::SplitChance{}; };
    const QByteArray resource = "0123456789";

    const DownloadJob::Plan plan = job.planRequest(dir.path(), name, [] { return 0u; });
    ResponseFacts part;
    part.status = 206;
    // The first answer honours the range: it runs from the byte asked for to index 9, the last of
    // ten.
    part.rangeFirst = plan.rangeStart;
    part.rangeLast = 9;
    part.rangeTotal = 10;
    const QByteArray tail = resource.mid(static_cast<qsizetype>(plan.rangeStart));
    EXPECT_EQ(job.respond(part, dir.path(), name, noSplit, nullptr).what, What::Store);
    // The comparison fails at index 2, x in the file against 2 in the resource, and false tells
    // the caller not to go on with this request.
    EXPECT_FALSE(job.store(tail.constData(), quint64(tail.size()), true, nullptr));
    EXPECT_EQ(job.state(), JobState::Restarting);
    // Bytes of the first request that still arrive must not be taken while the job waits to
    // restart.
    EXPECT_FALSE(job.takesData());

    // restart is called once restartDue has agreed. It brings the job back to Idle, and retrying
    // then tells this second round from a first one.
    ASSERT_TRUE(job.restartDue(false));
    job.restart();
    EXPECT_EQ(job.state(), JobState::Idle);
    EXPECT_TRUE(job.retrying());
    ResponseFacts whole;
    whole.status = 200;
    whole.contentLength = 10;
    // The second response goes to respond straight from Idle, with no new planRequest. It is a
    // plain 200 without a range, so it carries the resource from its first byte.
    const DownloadJob::ResponseStep step = job.respond(whole, dir.path(), name, noSplit, nullptr);
    ASSERT_EQ(step.what, What::Store);
    // The name is optional, so it is checked before the lines below dereference it.
    ASSERT_TRUE(step.name);
    EXPECT_NE(*step.name, name);
    EXPECT_TRUE(job.store(resource.constData(), quint64(resource.size()), true, nullptr));
    const JobEnd end = job.finish(false, true, true, [] { return true; });
    EXPECT_EQ(end.outcome, JobOutcome::Stored);
    // Both files are read back: the old one has to keep its five bytes while the new name holds
    // all ten.
    EXPECT_EQ(contentOf(dir.filePath(name)), QByteArray("01x34"));
    EXPECT_EQ(contentOf(dir.filePath(*step.name)), resource);
}

} // namespace
