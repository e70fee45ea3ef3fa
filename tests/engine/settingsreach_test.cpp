// When a change of the component's settings reaches a download already under
// way, against the local server: the few settings a running transfer reads
// from its component at the moment it needs them, and our own output
// settings, which each download takes as they stood when it started.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "httptestserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>
#include <memory>
#include <sys/xattr.h>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

// A component with its events logged; every row of a table gets a new one.
struct Component {
    TDownloader downloader;
    // Declared after downloader, since its initialiser uses it: members are built in this order
    // and destroyed in reverse, so the log goes before the component it watches.
    EventLog log{downloader};
    // Whether a report of the data carried its figures as texts.
    bool figuresSeen = false;

    // Wraps whatever progress handler stands once log has been built. The old handler is copied
    // first and called at the end of the new one, so the log keeps getting its reports; assigning
    // a handler without that call would cut it off.
    Component()
    {
        const TOnProgressEvent logged = downloader.OnProgress;
        downloader.OnProgress =
            [this, logged](TBSCB* sender, quint64 progress, quint64 progressMax, ULONG code,
                           LPCWSTR statusTextW, const QString& downloaded, const QString& elapsed,
                           const QString& speed, const QString& remaining, const QString& status) {
                // One report with a figure is enough: the flag stays set until clearUp resets it,
                // so later reports without texts do not undo it.
                if (code == BINDSTATUS_DOWNLOADINGDATA && !downloaded.isEmpty())
                    figuresSeen = true;
                logged(sender, progress, progressMax, code, statusTextW, downloaded, elapsed, speed,
                       remaining, status);
            };
    }

    // The results of the completions so far, sorted.
    QString ends() const
    {
        // Transfers running side by side may finish in either order, so sorting makes the text
        // stable. The sort is by characters: the minus sign of a failure comes before a digit, so
        // an aborted transfer is listed ahead of "complete 0".
        QStringList results = log.linesStartingWith("complete ");
        results.sort();
        return results.join(", ");
    }
};

// Public: the rows of the tables reach it through a reference.
class SettingsReach : public EngineTest
{
public:
    TestFolder root;
    HttpTestServer server;
    // Last of the members, so it is destroyed first, while the server and the folder its transfers
    // use still exist.
    std::unique_ptr<Component> component;

    void SetUp() override
    {
        // Downloads get a folder of their own, which leaves the level above free for files such as
        // out.txt that a row names itself.
        ASSERT_TRUE(QDir(root.path()).mkdir("dl"));
        server.route("/file.bin", Reply::text("body", "application/octet-stream"));
        // 64 KiB in chunks of 4096 bytes makes 16 chunks, and with 20 ms between them the body
        // takes about 0.3 s. That leaves time to stop a transfer or start another while it is
        // still running.
        Reply slow = Reply::text(QByteArray(64 * 1024, 's'), "application/octet-stream");
        slow.chunkSize = 4096;
        slow.pauseMs = 20;
        server.route("/slow/*", slow);
    }

    QString folder() const
    {
        // The slash at the end is part of the value: a Seen function compares DownloadDir with
        // this exact text.
        return root.pathOf("dl") + "/";
    }

    // A new component downloading files into the folder.
    TDownloader& freshComponent()
    {
        // The old component is destroyed before the new one is made. With the assignment alone,
        // both would exist for a moment. A reference returned earlier is dangling from here on.
        component.reset();
        component = std::make_unique<Component>();
        component->downloader.DownloadDir = folder();
        component->downloader.DownloadMethod = TDownloadMethod::dlFile;
        clearUp();
        return component->downloader;
    }

    // Empties the folders and forgets the requests and the figures seen.
    void clearUp()
    {
        // The folder is removed with its contents and made anew; the loop below then deletes the
        // files beside it. The log is left alone, so its count of completions keeps growing over
        // the downloads of one component.
        QDir(root.pathOf("dl")).removeRecursively();
        QDir(root.path()).mkdir("dl");
        for (const QString& name : root.entries())
            if (name != "dl")
                QFile::remove(root.pathOf(name));
        // The checks look at the last request or count the ranged ones, so requests of an earlier
        // download must not remain.
        server.clearRequests();
        component->figuresSeen = false;
    }

    // count is the total since the component was made, not since the last clearUp: the second
    // download on the same component waits for 2.
    bool waitForCompletions(int count)
    {
        return runEventsUntil([&] { return component->log.completions >= count; }, 60000);
    }

    // The files of the folder with their bytes: "name=bytes, ...".
    QString files() const
    {
        // Names keep the order in which root.entries gives them, and the expected texts rely on
        // it: "digits (1).bin" stands before "digits.bin". An empty folder gives an empty text.
        QStringList found;
        for (const QString& name : root.entries("dl"))
            found << name + "=" + QString::fromLatin1(root.read("dl/" + name));
        return found.join(", ");
    }

    QString lastAgent() const
    {
        const QList<Request> requests = server.requests();
        return requests.isEmpty() ? "<none>"
                                  : QString::fromLatin1(requests.last().header("User-Agent"));
    }
};

// The value of UserAgent follows the final space directly, so the header expected for "second"
// ends in "SV1) second".
const QString agentPrefix = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) ";

// The component's settings that a running transfer reads where it uses them:
// a change between StartDownload and that callback is seen there.
TEST_F(SettingsReach, LiveSettingsAreSeenWhereTheTransferReadsThem)
{
    using Step = std::function<void(SettingsReach&, TDownloader&)>;
    using Seen = std::function<QString(SettingsReach&)>;
    // Shows both places the data can go, so a transfer that wrote to both, or to neither, fails
    // the comparison too. For a file the text is "file.bin=body | memory=".
    const Seen filesAndMemory = [](SettingsReach& t) {
        return t.files() + " | memory=" + QString::fromLatin1(t.component->log.completedData);
    };
    const Seen agent = [](SettingsReach& t) { return t.lastAgent(); };
    const Seen filesAndFolder = [](SettingsReach& t) {
        // The real paths differ from run to run, so the two expected folders are shown as fixed
        // marks. Any other path is shown as it is, which makes a failure readable.
        const QString dir = t.component->downloader.DownloadDir;
        const QString shown = dir == QCoreApplication::applicationDirPath() + "/Downloads/"
                                  ? "<default>"
                              : dir == t.folder() ? "<dl>"
                                                  : dir;
        return t.files() + " | folder " + shown;
    };
    const Seen ends = [](SettingsReach& t) { return t.component->ends(); };
    // A callable that does nothing, because the loop calls before and after without testing them,
    // and an empty std::function would throw.
    const Step none = [](SettingsReach&, TDownloader&) {};
    // The first data of the transfer stops every transfer, and may start another.
    const auto stopAtFirstData = [](bool startAnother) {
        // startAnother is captured by value, as the step returned here is called long after
        // stopAtFirstData has ended.
        return [startAnother](SettingsReach& t, TDownloader& d) {
            d.OnData = [&t, &d, startAnother, done = false](TBSCB*, char*&,
                                                            quint64& length) mutable {
                // Calls with a length of 0 carry no data and are passed over. The handler also
                // gets the data of /slow/other.bin, and done keeps it from stopping that one: the
                // first transfer is aborted, the second completes with 0.
                if (length == 0 || done)
                    return;
                // Set before the calls below, so that a handler entered again from inside them
                // returns at once.
                done = true;
                d.Stop();
                if (startAnother)
                    d.StartDownload(t.server.url("/slow/other.bin"));
            };
        };
    };
    // Has the form of the log's own completion lines, since ends() returns those lines unchanged.
    const QString aborted = QStringLiteral("complete %1").arg(E_ABORT);
    // clang-format off
    const struct {
        const char* what;
        QString path;
        Step before; // before StartDownload
        // Runs before the loop below starts handling events, so a change made here comes after the
        // start but ahead of callbacks that arrive through the event loop.
        Step after;  // once StartDownload has returned
        Seen seen;
        QString expected;
    } cases[] = {
        {"DownloadMethod turned to file before OnStartBinding", "/file.bin",
         [](SettingsReach&, TDownloader& d) { d.DownloadMethod = TDownloadMethod::dlStream; },
         [](SettingsReach&, TDownloader& d) { d.DownloadMethod = TDownloadMethod::dlFile; },
         filesAndMemory, "file.bin=body | memory="},
        {"DownloadMethod turned to stream before OnStartBinding", "/file.bin",
         none,
         [](SettingsReach&, TDownloader& d) { d.DownloadMethod = TDownloadMethod::dlStream; },
         filesAndMemory, " | memory=body"},
        {"UserAgent and Loaded before BeginningTransaction", "/file.bin",
         [](SettingsReach&, TDownloader& d) { d.UserAgent = "first"; d.Loaded(); },
         [](SettingsReach&, TDownloader& d) { d.UserAgent = "second"; d.Loaded(); },
         agent, agentPrefix + "second"},
        {"UserAgent without Loaded", "/file.bin",
         [](SettingsReach&, TDownloader& d) { d.UserAgent = "first"; d.Loaded(); },
         [](SettingsReach&, TDownloader& d) { d.UserAgent = "second"; },
         agent, agentPrefix + "first"},
        // The transfer keeps its own copy of the folder; the component is
        // given its default one.
        {"DownloadDir emptied before the response", "/file.bin",
         none,
         [](SettingsReach&, TDownloader& d) { d.DownloadDir.clear(); },
         filesAndFolder, "file.bin=body | folder <default>"},
        // A transfer started without a folder takes the component's.
        {"DownloadDir given before the response", "/file.bin",
         [](SettingsReach&, TDownloader& d) { d.DownloadDir.clear(); },
         [](SettingsReach& t, TDownloader& d) { d.DownloadDir = t.folder(); },
         filesAndFolder, "file.bin=body | folder <dl>"},
        {"Stop in a callback", "/slow/first.bin",
         stopAtFirstData(false), none,
         ends, aborted},
        // The stop ends the running transfer at once; the new start clears
        // it before its transfer is made.
        {"Stop and StartDownload in a callback", "/slow/first.bin",
         stopAtFirstData(true), none,
         ends, aborted + ", complete 0"},
        // A handler of the first cancellation starts a download: the stop
        // request is over, and the other running transfer goes on.
        {"StartDownload in the cancellation of one of two", "/slow/first.bin",
         [](SettingsReach& t, TDownloader& d) {
             // The handler saved here is the one Component installed, which itself calls the
             // log's. All of them have to stay in the chain, or the log would miss reports.
             const TOnProgressEvent logged = d.OnProgress;
             d.OnProgress = [&t, &d, logged, done = false](
                                TBSCB* sender, quint64 progress, quint64 progressMax, ULONG code,
                                LPCWSTR statusTextW, const QString& downloaded,
                                const QString& elapsed, const QString& speed,
                                const QString& remaining, const QString& status) mutable {
                 // The cancellation is passed on first, so it is logged before the new download
                 // can add reports of its own.
                 logged(sender, progress, progressMax, code, statusTextW, downloaded, elapsed,
                        speed, remaining, status);
                 // done limits this to one new download. Three transfers then take part: one of
                 // the first two is aborted, while the other and /slow/third.bin complete with 0,
                 // which gives the three results expected.
                 if (status != "Отменено" || done)
                     return;
                 done = true;
                 d.StartDownload(t.server.url("/slow/third.bin"));
             };
         },
         [](SettingsReach& t, TDownloader& d) {
             // The ComPtr holds a reference of its own, so bytesRead can be asked while events
             // run.
             const ComPtr<TBSCB> second = d.StartDownload(t.server.url("/slow/second.bin"));
             // The stop must meet two transfers under way. Waiting for the first bytes of the
             // second ensures it has really begun, and its slow body leaves it unfinished.
             EXPECT_TRUE(runEventsUntil([&] { return second->bytesRead() > 0; }));
             d.Stop();
         },
         ends, aborted + ", complete 0, complete 0"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new component for each row keeps settings and handlers of one row out of the next,
        // among them handlers that hold references to the old component.
        TDownloader& d = freshComponent();
        c.before(*this, d);
        d.StartDownload(server.url(c.path));
        c.after(*this, d);
        // An assertion, not an expectation: a transfer still running here would disturb the rows
        // that follow, so the test ends.
        ASSERT_TRUE(runEventsUntil([&] { return !d.busy(); }, 60000));
        // Transfers started on the way have their completions too.
        EXPECT_TRUE(runEventsUntil([&] { return d.bscbList().count() == 0; }));
        // Read only after both waits; earlier, files might be incomplete and completions absent.
        // The texts are compared as std::string, which the test library prints readably on a
        // failure.
        EXPECT_EQ(c.seen(*this).toStdString(), c.expected.toStdString());
    }
}

// Our own output settings are copied when a download starts: changed on the
// component once StartDownload has returned, they reach the next download and
// not the one under way.
TEST_F(SettingsReach, OwnSettingsReachOnlyTheNextDownload)
{
    using Set = std::function<void(TDownloader&)>;
    using Seen = std::function<QString(SettingsReach&)>;
    const Seen files = [](SettingsReach& t) { return t.files(); };
    const Seen rangeAsked = [](SettingsReach& t) {
        const QList<Request> requests = t.server.requests();
        return requests.isEmpty() ? "<none>" : QString::fromLatin1(requests.last().header("Range"));
    };
    const Seen split = [](SettingsReach& t) {
        // One ranged request already counts as split. The exact number of connections is not
        // checked, only whether the file was asked for in parts.
        int ranged = 0;
        for (const Request& request : t.server.requests())
            ranged += request.header("Range").isEmpty() ? 0 : 1;
        return ranged > 0 ? "split" : "one connection";
    };
    const Seen figures = [](SettingsReach& t) {
        return t.component->figuresSeen ? "figures" : "no figures";
    };
    // An extended attribute of the file written.
    const auto attributeOf = [](const char* name) {
        // Only the pointer is captured, which is enough for the string literals passed here.
        return [name](SettingsReach& t) {
            char value[512];
            const ssize_t size =
                ::getxattr(QFile::encodeName(t.root.pathOf("dl/file.bin")).constData(), name, value,
                           sizeof value);
            return size < 0 ? QStringLiteral("<none>") : QString::fromUtf8(value, size);
        };
    };
    // Shows the named file beside the download folder together with the folder itself, so it is
    // visible that the body went to one place and not the other.
    const auto outputIn = [](const QString& name) {
        return [name](SettingsReach& t) {
            return name + "=" + QString::fromLatin1(t.root.read(name)) + " | " + t.files();
        };
    };
    const auto output = [this](const QString& name) { return root.pathOf(name); };
    const Set none = [](TDownloader&) {};
    // Used as both in rows that try another setting under this rule, so the two downloads differ
    // in that setting alone.
    const Set wget = [](TDownloader& d) { d.NameRule = AddressNameRule::Wget; };
    // Returns a function instead of writing at once: clearUp deletes the file before each
    // download, so it has to be written again each time.
    const auto withFile = [this](const QString& name, const QByteArray& bytes) {
        return [this, name, bytes] { root.write(name, bytes); };
    };
    const std::function<void()> nothing = [] {};
    const QByteArray digits = "0123456789";
    // Answers ranges, so a file that holds "0123" can be completed with the remaining "456789",
    // and a start at 3 is asked for as "bytes=3-".
    server.route("/digits.bin", [digits](const Request& r) { return Reply::ranged(r, digits); });
    server.route("/missing.bin", [](const Request&) {
        Reply reply = Reply::text("missing");
        reply.status = 404;
        return reply;
    });
    server.route("/named.bin", [](const Request&) {
        return Reply::text("named").addHeader("Content-Disposition",
                                              "attachment; filename=sent.txt");
    });
    server.route("/from.bin", Reply::redirect(302, "/to.bin"));
    server.route("/to.bin", Reply::text("moved"));
    server.route("/page.php", Reply::text("<p>", "text/html"));
    server.route("*", Reply::text("any"));
    // 1 MiB in chunks of 16 KiB is 64 chunks, about 1.3 s with the pauses, so the first connection
    // is still busy when others may join it.
    const QByteArray large(1024 * 1024, 'L');
    server.route("/large.bin", [large](const Request& r) {
        Reply reply = Reply::ranged(r, large).addHeader("ETag", "\"v1\"");
        reply.chunkSize = 16 * 1024;
        reply.pauseMs = 20;
        return reply;
    });
    // The 64 KiB limit lies well below the 1 MiB body, so a split is allowed. Each row then
    // changes one of the two values: a single connection, or a limit of 16 MiB that the body does
    // not reach.
    const Set split4 = [](TDownloader& d) {
        d.Connections = 4;
        d.MinSplitSize = 64 * 1024;
    };
    // clang-format off
    const struct {
        const char* what;
        QString path;
        std::function<void()> prepare; // before each download
        Set both;                      // for both downloads
        Set first;                     // before the first; the next takes second
        Set second;
        Seen seen;
        QString seenFirst;
        QString seenSecond;
    } cases[] = {
        {"ContinueExisting", "/digits.bin", withFile("dl/digits.bin", "0123"), none,
         [](TDownloader& d) { d.ContinueExisting = true; },
         [](TDownloader& d) { d.ContinueExisting = false; },
         files, "digits.bin=0123456789", "digits (1).bin=0123456789, digits.bin=0123"},
        {"FreeNames", "/file.bin", withFile("dl/file.bin", "old"), none,
         [](TDownloader& d) { d.FreeNames = FreeNameStyle::Parenthesized; },
         [](TDownloader& d) { d.FreeNames = FreeNameStyle::NumberSuffix; },
         files, "file (1).bin=body, file.bin=old", "file.bin=old, file.bin.1=body"},
        {"RecordOrigin", "/file.bin", nothing, none,
         [](TDownloader& d) { d.RecordOrigin = true; },
         [](TDownloader& d) { d.RecordOrigin = false; },
         attributeOf("user.xdg.origin.url"), server.url("/file.bin"), "<none>"},
        {"OriginReferrer", "/file.bin", nothing, none,
         [](TDownloader& d) { d.OriginReferrer = "http://first.example/page"; },
         [](TDownloader& d) { d.OriginReferrer = "http://second.example/page"; },
         attributeOf("user.xdg.referrer.url"), "http://first.example/page",
         "http://second.example/page"},
        {"OutputDocument", "/file.bin", nothing, none,
         [output](TDownloader& d) { d.OutputDocument = output("first.out"); },
         [](TDownloader& d) { d.OutputDocument.clear(); },
         outputIn("first.out"), "first.out=body | ", "first.out=<missing> | file.bin=body"},
        {"AppendOutputDocument", "/file.bin", withFile("out.txt", "old"),
         [output](TDownloader& d) { d.OutputDocument = output("out.txt"); },
         [](TDownloader& d) { d.AppendOutputDocument = true; },
         [](TDownloader& d) { d.AppendOutputDocument = false; },
         outputIn("out.txt"), "out.txt=oldbody | ", "out.txt=body | "},
        {"StartPosition", "/digits.bin", nothing, none,
         [](TDownloader& d) { d.StartPosition = 3; },
         [](TDownloader& d) { d.StartPosition = 0; },
         rangeAsked, "bytes=3-", ""},
        {"KeepErrorBody", "/missing.bin", nothing, none,
         [](TDownloader& d) { d.KeepErrorBody = true; },
         [](TDownloader& d) { d.KeepErrorBody = false; },
         files, "missing.bin=missing", ""},
        {"NameRule", "/files/setup", nothing, none,
         [](TDownloader& d) { d.NameRule = AddressNameRule::Wget; },
         [](TDownloader& d) { d.NameRule = AddressNameRule::Window; },
         files, "setup=any", "index.html=any"},
        {"RestrictNames", "/a.cgi?x=1:2", nothing, wget,
         [](TDownloader& d) { d.RestrictNames = {RestrictFileNames::System::Windows}; },
         [](TDownloader& d) { d.RestrictNames = {}; },
         files, "a.cgi@x=1%3A2=any", "a.cgi?x=1:2=any"},
        {"DefaultPage", "/files/", nothing, wget,
         [](TDownloader& d) { d.DefaultPage = "first.htm"; },
         [](TDownloader& d) { d.DefaultPage = "second.htm"; },
         files, "first.htm=any", "second.htm=any"},
        {"AddressNameBytes", "/name.txt", nothing, wget,
         [](TDownloader& d) { d.AddressNameBytes = [](const QByteArray& b) { return b.toUpper(); }; },
         [](TDownloader& d) { d.AddressNameBytes = {}; },
         files, "NAME.TXT=any", "name.txt=any"},
        {"ContentDisposition", "/named.bin", nothing, none,
         [](TDownloader& d) { d.ContentDisposition = false; },
         [](TDownloader& d) { d.ContentDisposition = true; },
         files, "named.bin=named", "sent.txt=named"},
        {"TrustServerNames", "/from.bin", nothing, wget,
         [](TDownloader& d) { d.TrustServerNames = true; },
         [](TDownloader& d) { d.TrustServerNames = false; },
         files, "to.bin=moved", "from.bin=moved"},
        {"AdjustExtension", "/page.php", nothing, none,
         [](TDownloader& d) { d.AdjustExtension = true; },
         [](TDownloader& d) { d.AdjustExtension = false; },
         files, "page.php.html=<p>", "page.php=<p>"},
        {"Connections", "/large.bin", nothing, split4,
         [](TDownloader& d) { d.Connections = 4; },
         [](TDownloader& d) { d.Connections = 1; },
         split, "split", "one connection"},
        {"MinSplitSize", "/large.bin", nothing, split4,
         [](TDownloader& d) { d.MinSplitSize = 64 * 1024; },
         [](TDownloader& d) { d.MinSplitSize = 16 * 1024 * 1024; },
         split, "split", "one connection"},
        {"ProgressFigures", "/slow/file.bin", nothing, none,
         [](TDownloader& d) { d.ProgressFigures = true; },
         [](TDownloader& d) { d.ProgressFigures = false; },
         figures, "figures", "no figures"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both downloads of a row use this one component; otherwise the second would not show what
        // a change does to the next download.
        TDownloader& d = freshComponent();
        // Applied once, ahead of first, so first may override it. What it sets stays in force for
        // the second download.
        c.both(d);
        c.first(d);
        // Each download starts with the setting as it stands, then the
        // setting changes to the other value.
        const auto download = [&](const Set& changeAfter, int completions) {
            clearUp();
            // Must follow clearUp, which would delete the prepared file, and precede the start,
            // which has to find it.
            c.prepare();
            d.StartDownload(server.url(c.path));
            // No events are handled between the start and this change, so a transfer that read the
            // setting later from the component would take the wrong value and fail the row.
            changeAfter(d);
            EXPECT_TRUE(waitForCompletions(completions));
            return c.seen(*this);
        };
        // Starts with the first value and is switched to the second on the way. For
        // ContinueExisting, true at the start completes "0123" to ten digits, although the setting
        // is false by the time the data comes.
        EXPECT_EQ(download(c.second, 1).toStdString(), c.seenFirst.toStdString());
        // The second value is now in place from the call before, and the first is put back while
        // this download runs. ContinueExisting is false at the start, so "digits (1).bin" is
        // written and the old file keeps "0123".
        EXPECT_EQ(download(c.first, 2).toStdString(), c.seenSecond.toStdString());
    }
}

} // namespace
