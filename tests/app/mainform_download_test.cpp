// Downloads through the real window against a local server: typed addresses,
// Enter, Start and Stop, the busy state, completion and failure, and input the
// window must survive.
#include "aboutform.h"
#include "downloader.h"
#include "httptestserver.h"
#include "linklabel.h"
#include "loglist.h"
#include "previewmemo.h"
#include "progresscyl.h"
#include "russianlocale.h"
#include "statusbar.h"
#include "texts.h"
#include "webview.h"
#include "windowfixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <sys/mount.h>

namespace korva::test
{
namespace
{

QByteArray textBody(int size)
{
    QByteArray body;
    for (int line = 0; body.size() < size; ++line)
        body += "line " + QByteArray::number(line) + " of the report\n";
    body.truncate(size);
    return body;
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A body sent slowly, so that a download is still running while the test acts.
Reply slowReply(int size = 200 * 1024)
{
    Reply reply = Reply::text(QByteArray(size, 's'), "application/octet-stream");
    reply.chunkSize = 2048;
    reply.pauseMs = 20;
    return reply;
}

class WindowDownloads : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(server.isListening());
        folder = scratch.filePath(QStringLiteral("downloads"));
        writeSettings("[Settings]\nDownloadDir=" + folder.toUtf8() + "\n");
    }

    // "127.0.0.1:PORT/path", without a protocol.
    QString bareAddress(const QString& path) const
    {
        return QStringLiteral("127.0.0.1:%1%2").arg(server.port()).arg(path);
    }

    bool idle(const TForm1& w) const
    {
        return !w.Downloader1->busy() && w.btnStart->isEnabled() && !w.btnStop->isEnabled();
    }

    // Idle, with no message box open: whatever the last download led to is on
    // the window.
    bool settled(const TForm1& w) const
    {
        return idle(w) && !QApplication::activeModalWidget();
    }

    // "report.txt" in the download folder, as an earlier run left it; its path.
    QString writeExistingReport() const
    {
        const QString path = folder + QStringLiteral("/report.txt");
        QDir().mkpath(folder);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept from before");
        return path;
    }

    HttpTestServer server;
    QString folder;
};

// The whole way: type an address without a protocol, press Enter, and find
// the file in the download folder.
TEST_F(WindowDownloads, TypedAddressAndEnterSaveTheFile)
{
    const QByteArray body = textBody(300 * 1024);
    server.route(QStringLiteral("/docs/report.txt"), Reply::text(body));
    std::vector<std::string> opened;
    setShellExecuteHook([&opened](const ShellExecuteCall& call) {
        opened.push_back(call.file.value_or(""));
        return ShellExecuteSuccess;
    });
    TForm1& w = openWindow();
    w.show();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString typed = bareAddress(QStringLiteral("/docs/report.txt"));
    w.AddressEdit1->selectAll();
    typeText(w.AddressEdit1, typed);
    ASSERT_EQ(w.AddressEdit1->text(), typed);
    MessageBoxAnswerer boxes;
    sendKey(w.AddressEdit1, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(server.requests().size(), 0) << "the request goes out from the event loop";
    ASSERT_TRUE(
        waitFor([&] { return w.LabelStatus->text() == QStringLiteral("Закачка завершена"); }));

    const QString saved = folder + QStringLiteral("/report.txt");
    EXPECT_EQ(fileContent(saved), body);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Закачка завершена!")});
    EXPECT_TRUE(idle(w));
    EXPECT_EQ(w.LabelAdress->text(), typed);
    EXPECT_EQ(w.completedDownload().file, saved);
    EXPECT_EQ(w.WebView1->address(), QUrl::fromLocalFile(saved).toString());

    const QStringList log = w.Memo1->entries();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("Скачивание с: http://") + typed);
    EXPECT_EQ(log.last(), QStringLiteral("Закачка завершена..."));
    // The preview holds the text of the data, one line per chunk.
    EXPECT_TRUE(w.memo2->text().remove(u'\n').startsWith(QStringLiteral("line 0 of the report")));
    EXPECT_EQ(w.Labelsize->text(), QStringLiteral("0"));

    w.SpeedButton2->click();
    EXPECT_EQ(opened, std::vector<std::string>{saved.toStdString()});
}

// Start runs a download; Enter starts a further one while it runs; Stop ends
// both, and the buttons follow the busy state throughout.
TEST_F(WindowDownloads, StartEnterWhileRunningAndStop)
{
    server.route(QStringLiteral("/slow.bin"), slowReply());
    server.route(QStringLiteral("/slow2.bin"), slowReply());
    TForm1& w = openWindow();
    w.AddressEdit1->setText(server.url(QStringLiteral("/slow.bin")));
    MessageBoxAnswerer boxes;

    w.btnStart->click();
    EXPECT_TRUE(w.Downloader1->busy());
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_TRUE(w.btnStop->isEnabled());
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));

    // Start is disabled, Enter is not held back. (A second address: two
    // downloads of one address would share one output file.)
    w.AddressEdit1->setText(server.url(QStringLiteral("/slow2.bin")));
    sendKey(w.AddressEdit1, Qt::Key_Enter, QStringLiteral("\r"));
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(w.Downloader1->bscbList().count(), 2);

    // Let data flow, then stop.
    ASSERT_TRUE(waitFor([&] { return !w.memo2->lines().isEmpty(); }));
    w.btnStop->click();
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Закачка остановлена"));
    ASSERT_TRUE(waitFor([&] { return w.Downloader1->bscbList().count() == 0; }));
    EXPECT_TRUE(idle(w));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(w.LabelStatus->text(), QStringLiteral("Закачка остановлена"));
    EXPECT_NE(w.LabelStatus->text(), QStringLiteral("Закачка завершена"));
}

// A short download started with Enter ends while a long one runs: Stop stays
// enabled for the long one and ends it.
TEST_F(WindowDownloads, StopStaysEnabledUntilTheLastDownloadEnds)
{
    server.route(QStringLiteral("/slow.bin"), slowReply(2 * 1024 * 1024));
    server.route(QStringLiteral("/short.txt"), Reply::text("short"));
    TForm1& w = openWindow();
    MessageBoxAnswerer boxes;
    w.AddressEdit1->setText(server.url(QStringLiteral("/slow.bin")));
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));

    w.AddressEdit1->setText(server.url(QStringLiteral("/short.txt")));
    sendKey(w.AddressEdit1, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(
        waitFor([&] { return boxes.shown.size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(fileContent(folder + QStringLiteral("/short.txt")), QByteArray("short"));
    EXPECT_EQ(w.Downloader1->bscbList().count(), 1);
    EXPECT_TRUE(w.Downloader1->busy());
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_FALSE(w.btnStart->isEnabled());

    w.btnStop->click();
    ASSERT_TRUE(waitFor([&] { return w.Downloader1->bscbList().count() == 0; }));
    EXPECT_TRUE(idle(w));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A download started from the window clears the error and response panels of
// the one before: a success never shows beside an old error.
TEST_F(WindowDownloads, ANewDownloadClearsTheErrorAndResponsePanels)
{
    Reply unauthorized;
    unauthorized.status = 401;
    server.route(QStringLiteral("/private.txt"), unauthorized);
    server.route(QStringLiteral("/report.txt"), Reply::text("report"));
    TForm1& w = openWindow();
    MessageBoxAnswerer boxes;
    w.AddressEdit1->setText(server.url(QStringLiteral("/private.txt")));
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return settled(w); }));
    const QString error = w.StatusBar1->panelText(1);
    ASSERT_GT(error.size(), QStringLiteral("Ошибки: ").size());
    ASSERT_TRUE(w.StatusBar1->panelText(2).contains(HttpStatusToText(401)));

    w.AddressEdit1->setText(server.url(QStringLiteral("/report.txt")));
    sendKey(w.AddressEdit1, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(w.StatusBar1->panelText(1), QString()) << "cleared before the download starts";
    ASSERT_TRUE(waitFor([&] { return boxes.shown.size() == 1 && settled(w); }));
    EXPECT_EQ(w.StatusBar1->panelText(1), QString());
    EXPECT_FALSE(w.StatusBar1->panelText(2).contains(HttpStatusToText(401)));
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Закачка завершена"));
}

// An address typed or pasted with blanks and line breaks around it is
// downloaded without them, and the field shows it so.
TEST_F(WindowDownloads, BlanksAndLineBreaksAroundTheAddressAreTakenOff)
{
    server.route(QStringLiteral("/report.txt"), Reply::text("report"));
    TForm1& w = openWindow();
    MessageBoxAnswerer boxes;
    const QString address = server.url(QStringLiteral("/report.txt"));
    // clang-format off
    const QString pasted[] = {
        u' ' + address,
        address + u'\n',
        QStringLiteral("\t ") + address + QStringLiteral(" \r\n"),
        QStringLiteral("\r\n") + bareAddress(QStringLiteral("/report.txt")) + QStringLiteral("\v\f"),
    };
    // clang-format on
    for (const QString& text : pasted) {
        SCOPED_TRACE(text.toStdString());
        QFile::remove(folder + QStringLiteral("/report.txt"));
        const size_t boxesBefore = boxes.shown.size();
        w.AddressEdit1->clear();
        QApplication::clipboard()->setText(text);
        w.AddressEdit1->paste();
        ASSERT_EQ(w.AddressEdit1->text(), text);
        sendKey(w.AddressEdit1, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(w.AddressEdit1->text(), text.trimmed());
        ASSERT_TRUE(waitFor([&] { return boxes.shown.size() > boxesBefore && settled(w); }));
        EXPECT_EQ(fileContent(folder + QStringLiteral("/report.txt")), QByteArray("report"));
        EXPECT_EQ(w.LabelAdress->text(), text.trimmed());
    }
}

// With several connections, the figure under "Размер:" still reads 0 at the
// end of every delivery, and the preview has its empty line after each.
TEST_F(WindowDownloads, SeveralConnectionsEndEveryDeliveryWithItsClosingChunk)
{
    writeSettings("[Settings]\nDownloadDir=" + folder.toUtf8() + "\nConnections=4\n");
    // Large enough for more than one part of the window's smallest split size.
    const QByteArray content(16 * 1024 * 1024, 'p');
    server.route(QStringLiteral("/big.txt"), [content](const Request& request) {
        Reply reply = Reply::ranged(request, content);
        reply.addHeader("ETag", "\"one\"");
        reply.chunkSize = 64 * 1024;
        reply.pauseMs = 10;
        return reply;
    });
    TForm1& w = openWindow();
    ASSERT_EQ(w.Downloader1->Connections, 4);
    MessageBoxAnswerer boxes;
    QStringList sizesAtReports;
    const TOnProgressEvent window = w.Downloader1->OnProgress;
    w.Downloader1->OnProgress = [&](TBSCB* sender, quint64 progress, quint64 progressMax,
                                    ULONG code, LPCWSTR text, const QString& downloaded,
                                    const QString& elapsed, const QString& speed,
                                    const QString& remaining, const QString& status) {
        sizesAtReports << w.Labelsize->text();
        window(sender, progress, progressMax, code, text, downloaded, elapsed, speed, remaining,
               status);
    };
    w.AddressEdit1->setText(server.url(QStringLiteral("/big.txt")));
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return boxes.shown.size() == 1 && settled(w); }, 30000));
    EXPECT_EQ(fileContent(folder + QStringLiteral("/big.txt")) == content, true);
    int ranged = 0;
    for (const Request& request : server.requests())
        ranged += request.header("Range").isEmpty() ? 0 : 1;
    EXPECT_GE(ranged, 1) << "the file came over one connection";
    EXPECT_EQ(sizesAtReports.filter(QRegularExpression(QStringLiteral("^[1-9]"))), QStringList());
    EXPECT_EQ(w.Labelsize->text(), QStringLiteral("0"));
}

// Enter closes a dialog over the window with its press, and its release lands
// in the address field: neither the completion message nor the about window
// leads to a second download.
TEST_F(WindowDownloads, EnterReleasedAfterADialogClosesStartsNothing)
{
    server.route(QStringLiteral("/report.txt"), Reply::text("report"));
    TForm1& w = openWindow();
    TAboutF about;
    w.setAboutWindow(&about);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AddressEdit1->setText(server.url(QStringLiteral("/report.txt")));
    QStringList closed;
    QTimer enterInDialog;
    QObject::connect(&enterInDialog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        closed << modal->metaObject()->className();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(modal, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(w.AddressEdit1, &release);
    });
    enterInDialog.start(10);

    sendKey(w.AddressEdit1, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(
        waitFor([&] { return w.LabelStatus->text() == QStringLiteral("Закачка завершена"); }));
    EXPECT_TRUE(idle(w));
    clickWidget(w.Label8);
    EXPECT_TRUE(idle(w));
    EXPECT_FALSE(about.isVisible());
    ASSERT_TRUE(waitFor([&] { return settled(w); }));
    EXPECT_EQ(closed,
              (QStringList{QStringLiteral("QMessageBox"), QStringLiteral("korva::TAboutF")}));
    EXPECT_EQ(server.requests().size(), 1);
}

// A refused response: the failure texts, one log line, no box, and the file
// of the same name already in the folder stays as it was.
TEST_F(WindowDownloads, FailedDownloadKeepsExistingFile)
{
    Reply notFound;
    notFound.status = 404;
    server.route(QStringLiteral("/report.txt"), notFound);
    TForm1& w = openWindow();
    const QString existing = writeExistingReport();

    w.AddressEdit1->setText(server.url(QStringLiteral("/report.txt")));
    MessageBoxAnswerer boxes;
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return settled(w); }));
    runEventsFor(100);

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(fileContent(existing), QByteArray("kept from before"));
    EXPECT_TRUE(w.StatusBar1->panelText(1).startsWith(QStringLiteral("Ошибки: ")));
    EXPECT_GT(w.StatusBar1->panelText(1).size(), QStringLiteral("Ошибки: ").size());
    const QStringList log = w.Memo1->entries();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().endsWith(u' ' + HttpStatusToText(404))) << log.last().toStdString();
    EXPECT_TRUE(w.completedDownload().file.isEmpty());
    // The server's answer is the status line and the error panel.
    EXPECT_EQ(w.LabelStatus->text(), ResultCodeToText(hresultFromHttpStatus(404)));
    EXPECT_EQ(w.StatusBar1->panelText(1),
              QStringLiteral("Ошибки: ") + ResultCodeToText(hresultFromHttpStatus(404)));
}

// A full disk on a Russian desktop: the design's "Ошибка: <number> " and the
// system's own Russian text. The download folder is a small file system of its
// own (mounting needs root; elsewhere the test is skipped).
TEST_F(WindowDownloads, DiskFullInTheUsersLanguage)
{
    RussianLocale russian;
    ASSERT_TRUE(russian.made()) << russian.problem().toStdString();
    ASSERT_TRUE(QDir().mkpath(folder));
    if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system could be mounted: " << std::strerror(errno);
    struct Unmount {
        QString path;
        ~Unmount()
        {
            ::umount2(path.toLocal8Bit().constData(), MNT_DETACH);
        }
    } unmount{folder};
    server.route(QStringLiteral("/big.bin"),
                 Reply::text(QByteArray(300 * 1024, 'b'), "application/octet-stream"));
    TForm1& w = openWindow();
    w.AddressEdit1->setText(server.url(QStringLiteral("/big.bin")));
    MessageBoxAnswerer boxes;
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return settled(w); }));

    EXPECT_TRUE(boxes.shown.empty());
    const QString text = QStringLiteral("Ошибка: ") + QString::number(hresultFromErrno(ENOSPC)) +
                         QStringLiteral(" На устройстве не осталось свободного места");
    EXPECT_EQ(w.StatusBar1->panelText(1), QStringLiteral("Ошибки: ") + text);
    ASSERT_FALSE(w.Memo1->entries().isEmpty());
    EXPECT_TRUE(w.Memo1->entries().last().startsWith(text))
        << w.Memo1->entries().last().toStdString();
}

TEST_F(WindowDownloads, ExistingFileIsKeptAndTheDownloadNamedInTheStatusBar)
{
    server.route(QStringLiteral("/report.txt"), Reply::text("new report"));
    TForm1& w = openWindow();
    const QString existing = writeExistingReport();

    w.AddressEdit1->setText(server.url(QStringLiteral("/report.txt")));
    MessageBoxAnswerer boxes;
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return boxes.shown.size() == 1; }));
    const QString saved = folder + QStringLiteral("/report (1).txt");
    EXPECT_EQ(fileContent(existing), QByteArray("kept from before"));
    EXPECT_EQ(fileContent(saved), QByteArray("new report"));
    EXPECT_EQ(w.StatusBar1->panelText(0), QStringLiteral("Статус: сохранено как report (1).txt"));
    EXPECT_EQ(w.completedDownload().file, QDir::cleanPath(saved));
}

// Addresses with blanks, Cyrillic letters or 10,000 characters: each ends
// with the window idle, showing either a saved file or the failure texts, and
// a plain download afterwards still works.
TEST_F(WindowDownloads, OddAddressesLeaveTheWindowUsable)
{
    server.route(QStringLiteral("*"), Reply::text("ok"));
    TForm1& w = openWindow();
    MessageBoxAnswerer boxes;
    const QString base = server.url();
    // clang-format off
    const QString addresses[] = {
        base + QStringLiteral("/a b.txt"),
        base + QStringLiteral("/отчёт за год.txt"),
        QStringLiteral(" ") + base + QStringLiteral("/lead.txt"),
        base + u'/' + QString(10000, u'x'),
        QString(10000, u'я'),
    };
    // clang-format on
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.left(60).toStdString());
        const qsizetype logBefore = w.Memo1->entries().size();
        const size_t boxesBefore = boxes.shown.size();
        w.StatusBar1->setPanelText(1, {});
        w.AddressEdit1->setText(address);
        sendKey(w.AddressEdit1, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(waitFor([&] { return settled(w); }));
        runEventsFor(50);
        const bool saved = boxes.shown.size() > boxesBefore;
        if (saved) {
            EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Закачка завершена"));
            // In the folder, or in memory where the address gives no file name.
            const TForm1::CompletedDownload& done = w.completedDownload();
            if (done.stream) {
                EXPECT_EQ(done.stream->data(), QByteArray("ok"));
            } else {
                EXPECT_EQ(fileContent(done.file), QByteArray("ok"));
                EXPECT_TRUE(done.file.startsWith(folder + u'/'));
            }
        } else {
            EXPECT_GT(w.StatusBar1->panelText(1).size(), QStringLiteral("Ошибки: ").size());
            EXPECT_NE(w.LabelStatus->text(), QStringLiteral("Соединение..."));
        }
        EXPECT_GE(w.Memo1->entries().size(), logBefore);
    }
    // Nothing landed outside the download folder.
    EXPECT_EQ(QDir(paths.settingsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Options.ini"), QStringLiteral("Закачки")}));

    w.AddressEdit1->setText(server.url(QStringLiteral("/last.txt")));
    w.btnStart->click();
    ASSERT_TRUE(
        waitFor([&] { return w.LabelStatus->text() == QStringLiteral("Закачка завершена"); }));
    EXPECT_EQ(fileContent(folder + QStringLiteral("/last.txt")), QByteArray("ok"));
}

// The download folder disappears (moved away with its parent) while a file is
// being written: that download fails, as its file is no longer where it was
// opened (nor announced as saved), the files go where the folder went, and
// the next download creates the configured folder again.
TEST_F(WindowDownloads, DownloadFolderVanishesDuringDownload)
{
    const QString parent = scratch.filePath(QStringLiteral("parent"));
    folder = parent + QStringLiteral("/dl");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeSettings("[Settings]\nDownloadDir=" + folder.toUtf8() + "\n");
    server.route(QStringLiteral("/first.txt"), Reply::text("first"));
    server.route(QStringLiteral("/slow.bin"), slowReply());
    server.route(QStringLiteral("/next.txt"), Reply::text("next"));
    TForm1& w = openWindow();
    MessageBoxAnswerer boxes;

    w.AddressEdit1->setText(server.url(QStringLiteral("/first.txt")));
    w.btnStart->click();
    ASSERT_TRUE(
        waitFor([&] { return w.LabelStatus->text() == QStringLiteral("Закачка завершена"); }));

    w.AddressEdit1->setText(server.url(QStringLiteral("/slow.bin")));
    w.btnStart->click();
    ASSERT_TRUE(
        waitFor([&] { return QFileInfo(folder + QStringLiteral("/slow.bin")).size() > 0; }));
    const QString moved = scratch.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(parent, moved));
    ASSERT_TRUE(waitFor([&] { return settled(w); }, 30000));
    EXPECT_EQ(boxes.shown.size(), 1u) << "the moved file was announced as saved";
    EXPECT_EQ(w.StatusBar1->panelText(1),
              QStringLiteral("Ошибки: ") + ResultCodeToText(resultFileVanished));
    EXPECT_TRUE(w.Memo1->entries().last().startsWith(ResultCodeToText(resultFileVanished)));
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/dl/slow.bin")));
    EXPECT_EQ(fileContent(moved + QStringLiteral("/dl/first.txt")), QByteArray("first"));

    // The next download creates the folder again, with its parents.
    w.AddressEdit1->setText(server.url(QStringLiteral("/next.txt")));
    w.btnStart->click();
    ASSERT_TRUE(waitFor([&] { return boxes.shown.size() == 2; }, 30000));
    EXPECT_EQ(fileContent(folder + QStringLiteral("/next.txt")), QByteArray("next"));
}

} // namespace
} // namespace korva::test
