// The main window's settings file: read when the window is created, written
// when it is destroyed.
#include "downloader.h"
#include "inifile.h"
#include "linklabel.h"
#include "windowfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace korva::test
{
namespace
{

using Settings = WindowTest;

QString defaultDownloadDir(const AppPaths& paths)
{
    return paths.homeDir + QStringLiteral("/Korvalink Files");
}

TEST_F(Settings, FirstRunUsesDefaultsAndWritesBothSections)
{
    TForm1& window = openWindow();
    EXPECT_EQ(window.pos(), QPoint(262, 234));
    EXPECT_EQ(window.Downloader1->DownloadDir, defaultDownloadDir(paths));
    // The working folder beside the executable and the download folder.
    EXPECT_TRUE(QFileInfo(paths.settingsDir + QStringLiteral("/Закачки")).isDir());
    EXPECT_TRUE(QFileInfo(defaultDownloadDir(paths)).isDir());
    EXPECT_FALSE(QFile::exists(settingsFile()));

    EXPECT_TRUE(closeWindow().empty());
    const QByteArray written = readSettings();
    ASSERT_TRUE(written.contains("[Position]")) << written.toStdString();
    ASSERT_TRUE(written.contains("[Settings]"));
    EXPECT_LT(written.indexOf("[Position]"), written.indexOf("[Settings]"));
    const platform::IniFile ini(settingsFile());
    EXPECT_EQ(ini.readString("Position", "Left", {}), QStringLiteral("262"));
    EXPECT_EQ(ini.readString("Position", "Top", {}), QStringLiteral("234"));
    EXPECT_EQ(ini.readString("Settings", "DownloadDir", {}), defaultDownloadDir(paths));
}

TEST_F(Settings, PositionValuesAsNumbers)
{
    struct Case {
        const char* text;
        int value;
    };
    // clang-format off
    const Case cases[] = {
        {"abc", 262},
        {"0x20", 32},
        {"0X1f", 31},
        {"", 262},
        {"12abc", 262},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeSettings(QByteArray("[Position]\nLeft=") + c.text + "\nTop=" + c.text + "\n");
        TForm1& window = openWindow();
        EXPECT_EQ(window.x(), c.value);
        const int defaultTop = c.value == 262 ? 234 : c.value;
        EXPECT_EQ(window.y(), defaultTop);
        closeWindow();
    }
    // A negative edge is applied unchanged while the title bar is in reach.
    writeSettings("[Position]\nLeft=-40\nTop=50\n");
    EXPECT_EQ(openWindow().pos(), QPoint(-40, 50));
}

// Only the three values change; comments, other keys and other sections stay.
TEST_F(Settings, OtherLinesKeptAndCurrentValuesWritten)
{
    writeSettings("; written by hand\n"
                  "[Position]\n"
                  "Left=5\n"
                  "Width=900\n"
                  "\n"
                  "[Other]\n"
                  "Key=value\n"
                  "[Settings]\n"
                  "DownloadDir=/srv/old\n");
    TForm1& window = openWindow();
    EXPECT_EQ(window.pos(), QPoint(5, 234));
    EXPECT_EQ(window.Downloader1->DownloadDir, QStringLiteral("/srv/old"));
    window.move(40, -7);
    window.Downloader1->DownloadDir = QStringLiteral("/srv/new folder");
    EXPECT_TRUE(closeWindow().empty());

    EXPECT_EQ(readSettings(), QByteArray("; written by hand\n"
                                         "[Position]\n"
                                         "Left=40\n"
                                         "Width=900\n"
                                         "Top=-7\n"
                                         "\n"
                                         "[Other]\n"
                                         "Key=value\n"
                                         "[Settings]\n"
                                         "DownloadDir=/srv/new folder\n"));
}

// "Connections" of "Settings" gives the connections a file may use: 1 unless
// a number of at least 1 is there, at most 16. The window never writes the
// line: one set by hand stays as it was, and a file without one gets none.
TEST_F(Settings, ConnectionsReadCappedAndNeverWritten)
{
    struct Case {
        const char* line; // nullptr: no line at all
        int connections;
    };
    // clang-format off
    const Case cases[] = {
        {nullptr,              1},
        {"Connections=4",      4},
        {"Connections=16",     16},
        {"Connections=17",     16},
        {"Connections=0",      1},
        {"Connections=-2",     1},
        {"Connections=",       1},
        {"Connections=eight",  1},
        {"Connections=0x8",    8},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no line");
        QByteArray content = "[Settings]\nDownloadDir=/srv/old\n";
        if (c.line)
            content += QByteArray(c.line) + '\n';
        writeSettings(content);
        TForm1& window = openWindow();
        EXPECT_EQ(window.Downloader1->Connections, c.connections);
        window.Downloader1->DownloadDir = QStringLiteral("/srv/new");
        EXPECT_TRUE(closeWindow().empty());
        const QByteArray written = readSettings();
        EXPECT_TRUE(written.contains("DownloadDir=/srv/new\n")) << written.toStdString();
        if (c.line)
            EXPECT_TRUE(written.contains(QByteArray(c.line) + '\n')) << written.toStdString();
        else
            EXPECT_FALSE(written.contains("Connections")) << written.toStdString();
    }
}

// A drive path in the file is mapped into the home folder as the default is,
// and saved mapped; nothing named after the drive path appears in the current
// folder. Other text is used as it stands.
TEST_F(Settings, DrivePathsFromTheFileLandInHome)
{
    const QString home = paths.homeDir;
    const QString plain = scratch.filePath(QStringLiteral("plain"));
    struct Case {
        QString stored;
        QString used;
    };
    // clang-format off
    const Case cases[] = {
        {QStringLiteral("D:\\Загрузки\\Видео"), home + QStringLiteral("/Загрузки/Видео")},
        {QStringLiteral("C:\\Korvalink Files"), home + QStringLiteral("/Korvalink Files")},
        {QStringLiteral("e:/media/"), home + QStringLiteral("/media")},
        {QStringLiteral("C:\\"), home},
        {plain, plain},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        writeSettings("[Settings]\nDownloadDir=" + c.stored.toUtf8() + "\n");
        TForm1& window = openWindow();
        EXPECT_EQ(window.Downloader1->DownloadDir, c.used);
        closeWindow();
        EXPECT_EQ(platform::IniFile(settingsFile()).readString("Settings", "DownloadDir", {}),
                  c.used);
        if (c.stored != c.used) {
            EXPECT_FALSE(QFileInfo::exists(c.stored));
        }
    }
}

// A saved position that puts the window out of reach opens it centred on the
// primary screen, where it is saved from at the end.
TEST_F(Settings, PositionOutOfReachOpensCentred)
{
    writeSettings("[Position]\nLeft=-100\nTop=5000\n");
    TForm1& window = openWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect shown = window.geometry();
    EXPECT_TRUE(screen.contains(shown));
    EXPECT_LE((shown.center() - screen.center()).manhattanLength(), 2);
    const QPoint opened = window.pos();
    closeWindow();
    const platform::IniFile ini(settingsFile());
    EXPECT_EQ(ini.readInteger("Position", "Left", 0), opened.x());
    EXPECT_EQ(ini.readInteger("Position", "Top", 0), opened.y());
}

// An existing working folder keeps its content; a download folder that cannot
// be created is accepted without a word.
TEST_F(Settings, ExistingFoldersKeptMissingParentsAccepted)
{
    const QString work = paths.settingsDir + QStringLiteral("/Закачки");
    ASSERT_TRUE(QDir().mkdir(work));
    QFile kept(work + QStringLiteral("/kept.bin"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();
    const QString unreachable = scratch.filePath(QStringLiteral("no/such/folder"));
    writeSettings("[Settings]\nDownloadDir=" + unreachable.toUtf8() + "\n");

    TForm1& window = openWindow();
    EXPECT_EQ(window.Downloader1->DownloadDir, unreachable);
    EXPECT_FALSE(QFileInfo::exists(unreachable));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

// A directory where the settings file should be can be neither read nor
// written, by any user, root included: the defaults at start, one error box at
// the end, and the directory left as it was.
TEST_F(Settings, UnreadableUnwritableFileGivesDefaultsAndOneErrorBox)
{
    ASSERT_TRUE(QDir().mkdir(settingsFile()));
    TForm1& window = openWindow();
    EXPECT_EQ(window.pos(), QPoint(262, 234));
    EXPECT_EQ(window.Downloader1->DownloadDir, defaultDownloadDir(paths));

    const auto boxes = closeWindow();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unable to write to ") + settingsFile());
    EXPECT_EQ(boxes[0].title, QApplication::applicationName());
    EXPECT_TRUE(QFileInfo(settingsFile()).isDir());
}

TEST_F(Settings, FolderChosenInPickerSavedAndUsedAtNextStart)
{
    const QString chosen = scratch.filePath(QStringLiteral("Мои закачки"));
    ASSERT_TRUE(QDir().mkdir(chosen));
    QString answer = chosen + u'/';
    QStringList titles;
    FolderPicker::setDialogHook([&](QWidget*, const QString& title) {
        titles << title;
        return answer;
    });

    TForm1& first = openWindow();
    clickWidget(first.Label9);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Выберите папку для всех закачек")});
    EXPECT_EQ(first.Downloader1->DownloadDir, chosen);
    // A cancelled picker changes nothing.
    answer.clear();
    clickWidget(first.Label9);
    EXPECT_EQ(first.Downloader1->DownloadDir, chosen);
    closeWindow();

    TForm1& second = openWindow();
    EXPECT_EQ(second.Downloader1->DownloadDir, chosen);
    EXPECT_TRUE(waitFor([&] { return second.LabelFiles->text() == chosen; }, 1000));
}

// Files no program of ours wrote: whatever they hold, the window opens with
// what it can read, and writing the values back keeps the rest of the file.
TEST_F(Settings, DamagedFiles)
{
    QByteArray binary;
    for (int i = 0; i < 512; ++i)
        binary.append(char(i * 37 % 256 == '\n' ? 0 : i * 37 % 256));
    const QByteArray hugeLine = QByteArray(4 << 20, 'x');
    const QString longFolder = QStringLiteral("/tmp/") + QString(100000, u'd');
    struct Case {
        const char* name;
        QByteArray content;
        QPoint position;
        QString downloadDir; // empty: the default
    };
    // clang-format off
    const Case cases[] = {
        {"garbage", "]]]\n=\nPosition]\nLeft=1\n[]\n==Top=3\n%%%", {262, 234}, {}},
        {"binary bytes", binary + "\n[Position]\nLeft=77\nTop=88\n", {77, 88}, {}},
        {"huge line", hugeLine + "\n[Position]\r\nLeft=5\r\n", {5, 234}, {}},
        {"duplicate sections", "[Position]\nLeft=10\n[Settings]\nDownloadDir=/a\n[position]\nLeft=20\nTop=30\n" "[Settings]\nDownloadDir=/b\n", {10, 234}, QStringLiteral("/a")},
        {"huge value", "[Settings]\nDownloadDir=" + longFolder.toUtf8() + "\n", {262, 234}, longFolder},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.content);
        TForm1& window = openWindow();
        EXPECT_EQ(window.pos(), c.position);
        const QString expectedDir =
            c.downloadDir.isEmpty() ? defaultDownloadDir(paths) : c.downloadDir;
        EXPECT_EQ(window.Downloader1->DownloadDir, expectedDir);
        // The window still works: the timer shows the folder.
        EXPECT_TRUE(waitFor([&] { return window.LabelFiles->text() == expectedDir; }, 1000));
        window.move(300, 301);
        EXPECT_TRUE(closeWindow().empty());

        const QByteArray written = readSettings();
        const platform::IniFile ini(settingsFile());
        EXPECT_EQ(ini.readInteger("Position", "Left", 0), 300);
        EXPECT_EQ(ini.readInteger("Position", "Top", 0), 301);
        EXPECT_EQ(ini.readString("Settings", "DownloadDir", {}), expectedDir);
        if (c.content.contains(binary)) {
            EXPECT_TRUE(written.contains(binary));
        }
        if (c.content.contains(hugeLine)) {
            EXPECT_TRUE(written.contains(hugeLine));
        }
    }
}

} // namespace
} // namespace korva::test
