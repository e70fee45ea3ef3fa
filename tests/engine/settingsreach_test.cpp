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
    EventLog log{downloader};
    // Whether a report of the data carried its figures as texts.
    bool figuresSeen = false;

    Component()
    {
        const TOnProgressEvent logged = downloader.OnProgress;
        downloader.OnProgress =
            [this, logged](TBSCB* sender, quint64 progress, quint64 progressMax, ULONG code,
                           LPCWSTR statusTextW, const QString& downloaded, const QString& elapsed,
                           const QString& speed, const QString& remaining, const QString& status) {
                if (code == BINDSTATUS_DOWNLOADINGDATA && !downloaded.isEmpty())
                    figuresSeen = true;
                logged(sender, progress, progressMax, code, statusTextW, downloaded, elapsed, speed,
                       remaining, status);
            };
    }

    // The results of the completions so far, sorted.
    QString ends() const
    {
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
    std::unique_ptr<Component> component;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir("dl"));
        server.route("/file.bin", Reply::text("body", "application/octet-stream"));
        Reply slow = Reply::text(QByteArray(64 * 1024, 's'), "application/octet-stream");
        slow.chunkSize = 4096;
        slow.pauseMs = 20;
        server.route("/slow/*", slow);
    }

    QString folder() const
    {
        return root.pathOf("dl") + "/";
    }

    // A new component downloading files into the folder.
    TDownloader& freshComponent()
    {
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
        QDir(root.pathOf("dl")).removeRecursively();
        QDir(root.path()).mkdir("dl");
        for (const QString& name : root.entries())
            if (name != "dl")
                QFile::remove(root.pathOf(name));
        server.clearRequests();
        component->figuresSeen = false;
    }

    bool waitForCompletions(int count)
    {
        return runEventsUntil([&] { return component->log.completions >= count; }, 60000);
    }

    // The files of the folder with their bytes: "name=bytes, ...".
    QString files() const
    {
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

const QString agentPrefix = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) ";

// The component's settings that a running transfer reads where it uses them:
// a change between StartDownload and that callback is seen there.
TEST_F(SettingsReach, TheDesignsLiveReadsAreSeenWhereTheyAreRead)
{
    using Step = std::function<void(SettingsReach&, TDownloader&)>;
    using Seen = std::function<QString(SettingsReach&)>;
    const Seen filesAndMemory = [](SettingsReach& t) {
        return t.files() + " | memory=" + QString::fromLatin1(t.component->log.completedData);
    };
    const Seen agent = [](SettingsReach& t) { return t.lastAgent(); };
    const Seen filesAndFolder = [](SettingsReach& t) {
        const QString dir = t.component->downloader.DownloadDir;
        const QString shown = dir == QCoreApplication::applicationDirPath() + "/Downloads/"
                                  ? "<default>"
                              : dir == t.folder() ? "<dl>"
                                                  : dir;
        return t.files() + " | folder " + shown;
    };
    const Seen ends = [](SettingsReach& t) { return t.component->ends(); };
    const Step none = [](SettingsReach&, TDownloader&) {};
    // The first data of the transfer stops every transfer, and may start another.
    const auto stopAtFirstData = [](bool startAnother) {
        return [startAnother](SettingsReach& t, TDownloader& d) {
            d.OnData = [&t, &d, startAnother, done = false](TBSCB*, char*&,
                                                            quint64& length) mutable {
                if (length == 0 || done)
                    return;
                done = true;
                d.Stop();
                if (startAnother)
                    d.StartDownload(t.server.url("/slow/other.bin"));
            };
        };
    };
    const QString aborted = QStringLiteral("complete %1").arg(E_ABORT);
    // clang-format off
    const struct {
        const char* what;
        QString path;
        Step before; // before StartDownload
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
             const TOnProgressEvent logged = d.OnProgress;
             d.OnProgress = [&t, &d, logged, done = false](
                                TBSCB* sender, quint64 progress, quint64 progressMax, ULONG code,
                                LPCWSTR statusTextW, const QString& downloaded,
                                const QString& elapsed, const QString& speed,
                                const QString& remaining, const QString& status) mutable {
                 logged(sender, progress, progressMax, code, statusTextW, downloaded, elapsed,
                        speed, remaining, status);
                 if (status != "Отменено" || done)
                     return;
                 done = true;
                 d.StartDownload(t.server.url("/slow/third.bin"));
             };
         },
         [](SettingsReach& t, TDownloader& d) {
             const ComPtr<TBSCB> second = d.StartDownload(t.server.url("/slow/second.bin"));
             EXPECT_TRUE(runEventsUntil([&] { return second->bytesRead() > 0; }));
             d.Stop();
         },
         ends, aborted + ", complete 0, complete 0"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDownloader& d = freshComponent();
        c.before(*this, d);
        d.StartDownload(server.url(c.path));
        c.after(*this, d);
        ASSERT_TRUE(runEventsUntil([&] { return !d.busy(); }, 60000));
        // Transfers started on the way have their completions too.
        EXPECT_TRUE(runEventsUntil([&] { return d.bscbList().count() == 0; }));
        EXPECT_EQ(c.seen(*this).toStdString(), c.expected.toStdString());
    }
}

} // namespace
