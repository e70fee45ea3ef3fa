// Where Options.ini and "Закачки" live: beside a writable executable, else in
// the user's configuration folder. The decision as a table, then the probing
// of real folders, then the window of an installed program.
#include "apppaths.h"
#include "inifile.h"
#include "settingslocation.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace korva::test
{
namespace
{

// The kind of program folder is passed in as a value, so /opt/k need not exist. A writable folder
// wins outright. Otherwise an absolute XDG folder is used, then .config under an absolute home,
// and with neither of them the program's folder again.
TEST(SettingsLocation, FolderByProgramFolderAndEnvironment)
{
    struct Case {
        const char* name;
        ProgramFolder folder;
        // An empty string covers both an unset and an empty variable, because the function under
        // test receives plain strings and not the environment.
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    };
    using enum ProgramFolder;
    // clang-format off
    const Case cases[] = {
        {"writable: beside it, whatever XDG says", Writable,    "/cfg",  "/home/u", "/opt/k"},
        {"writable without a home",                 Writable,    "",      "",        "/opt/k"},
        {"not writable, XDG set",                   NotWritable, "/cfg",  "/home/u", "/cfg/korvalink"},
        {"not writable, XDG with a slash",          NotWritable, "/cfg/", "/home/u", "/cfg/korvalink"},
        {"not writable, XDG unset or empty",        NotWritable, "",      "/home/u", "/home/u/.config/korvalink"},
        {"not writable, XDG relative is ignored",   NotWritable, "cfg",   "/home/u", "/home/u/.config/korvalink"},
        {"installed, XDG set",                      Installed,   "/cfg",  "/root",   "/cfg/korvalink"},
        {"installed, XDG unset or empty",           Installed,   "",      "/root",   "/root/.config/korvalink"},
        {"installed, XDG set, no home",             Installed,   "/cfg",  "",        "/cfg/korvalink"},
        {"installed, nowhere else to go",           Installed,   "",      "",        "/opt/k"},
        {"installed, relative home",                Installed,   "",      "home",    "/opt/k"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A relative path counts as no path: "cfg" falls through to /home/u/.config/korvalink, and
        // a home of "home" falls through to /opt/k. A trailing slash is not doubled, so "/cfg/"
        // gives /cfg/korvalink.
        EXPECT_EQ(settingsFolder({QStringLiteral("/opt/k"), c.folder,
                                  QString::fromUtf8(c.xdgConfigHome), QString::fromUtf8(c.home)}),
                  QString::fromUtf8(c.expected));
    }
}

// XDG_CONFIG_HOME set (or unset) for the life of the object.
class ScopedXdgConfigHome
{
public:
    // No value removes the variable, while an empty string sets it to empty. The tests need both
    // states.
    explicit ScopedXdgConfigHome(const std::optional<QString>& value)
    {
        // Asking whether the variable is set, and not whether it is empty, lets the destructor put
        // back an empty variable as empty and an unset one as unset.
        if (qEnvironmentVariableIsSet(name))
            saved_ = qgetenv(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    // Runs also when a failed ASSERT leaves the test early, so the changed variable does not reach
    // later tests in the same process.
    ~ScopedXdgConfigHome()
    {
        if (saved_)
            qputenv(name, *saved_);
        else
            qunsetenv(name);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedXdgConfigHome(const ScopedXdgConfigHome&) = delete;
    ScopedXdgConfigHome& operator=(const ScopedXdgConfigHome&) = delete;

private:
    static constexpr const char* name = "XDG_CONFIG_HOME";
    std::optional<QByteArray> saved_;
};

// Hidden entries are listed too, so a leftover file whose name begins with a dot would be noticed.
// Without NoDotAndDotDot an empty folder would still list "." and "..".
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Gives each test its own scratch folder holding only an empty home. Tests add the kind of program
// folder they need, and the whole tree goes when the fixture is destroyed.
class ProgramFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on both
        // scratch and home.
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("home")));
        home = scratch.filePath(QStringLiteral("home"));
    }

    // A folder laid out as an installation: bin/ with the launcher at
    // share/applications/ beside it. Writable, as a prefix in the home is.
    QString installedBin()
    {
        const QDir root(scratch.path());
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns a string. mkpath also succeeds when the folder is already there, so a test
        // may call this repeatedly.
        EXPECT_TRUE(root.mkpath(QStringLiteral("prefix/bin")));
        EXPECT_TRUE(root.mkpath(QStringLiteral("prefix/share/applications")));
        QFile launcher(root.filePath(QStringLiteral("prefix/share/applications/") + AppId +
                                     QStringLiteral(".desktop")));
        // Opening for writing creates the file. It stays empty, so its presence under the expected
        // name is all that marks the installation.
        EXPECT_TRUE(launcher.open(QIODevice::WriteOnly));
        return root.filePath(QStringLiteral("prefix/bin"));
    }

    // A folder no one can create a file in, root included: its parent is a
    // regular file.
    QString unwritableFolder()
    {
        QFile file(scratch.filePath(QStringLiteral("file")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The path is only named and never made: nothing can exist below a regular file.
        // Permission bits would not do here, since root passes over them.
        return scratch.filePath(QStringLiteral("file/bin"));
    }

    QTemporaryDir scratch;
    QString home;
};

TEST_F(ProgramFolders, WritableFolderKeepsTheFilesAndLeavesNoProbeBehind)
{
    // Points at a folder that does not exist, so the last check can show that it was neither used
    // nor created.
    const ScopedXdgConfigHome xdg(scratch.filePath(QStringLiteral("cfg")));
    const QString program = scratch.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkdir(program));

    EXPECT_EQ(inspectProgramFolder(program), ProgramFolder::Writable);
    const AppPaths paths = AppPaths::forProgram(program, home);
    EXPECT_EQ(paths.settingsDir, program);
    EXPECT_EQ(paths.settingsFile(), program + QStringLiteral("/Options.ini"));
    EXPECT_EQ(paths.workFolder(), program + QStringLiteral("/Закачки"));
    // Checked after both the inspection and forProgram, so it covers both: the probe is gone, and
    // the settings file and work folder have been named but not yet made.
    EXPECT_TRUE(entries(program).isEmpty()) << entries(program).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("cfg"))));
}

// Outside the program's folder the configuration folder is made, with its
// missing parents, for the user alone; an existing one is left as it is.
TEST_F(ProgramFolders, UnwritableOrInstalledFolderUsesTheConfigurationFolder)
{
    struct Case {
        const char* name;
        bool installed;
        // No value leaves the variable unset, and QString() sets it to empty. Both must lead to
        // the folder under home.
        std::optional<QString> xdgConfigHome;
        QString expected;
    };
    // Neither "xdg" nor "config" exists yet, so two missing parents have to be made along with the
    // last folder.
    const QString xdgFolder = scratch.filePath(QStringLiteral("xdg/config"));
    // clang-format off
    const Case cases[] = {
        {"not writable, XDG set",   false, xdgFolder,  xdgFolder + QStringLiteral("/korvalink")},
        {"not writable, XDG unset", false, std::nullopt, home + QStringLiteral("/.config/korvalink")},
        {"installed, XDG empty",    true,  QString(),  home + QStringLiteral("/.config/korvalink")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // forProgram is given only the program folder and home, so the variable has to be in place
        // before the call. It is restored at the end of each round.
        const ScopedXdgConfigHome xdg(c.xdgConfigHome);
        const QString program = c.installed ? installedBin() : unwritableFolder();
        // The installed bin/ is writable here and still has to be reported as Installed, so the
        // launcher outweighs the writing probe.
        EXPECT_EQ(inspectProgramFolder(program),
                  c.installed ? ProgramFolder::Installed : ProgramFolder::NotWritable);

        // The second and third cases expect the same folder under home, so the third finds it
        // already made by the second and must accept it.
        const AppPaths paths = AppPaths::forProgram(program, home);
        EXPECT_EQ(paths.settingsDir, c.expected);
        EXPECT_EQ(paths.homeDir, home);
        const QFileInfo made(c.expected);
        EXPECT_TRUE(made.isDir());
        const QFileDevice::Permissions owner =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mask drops the separate bits Qt reports for the current user and keeps those of
        // owner, group and others. What is left has to equal mode 0700.
        EXPECT_EQ(made.permissions() & (owner | others), owner);
        // Only the installed bin/ exists and can be listed. The unwritable folder is just a path.
        if (c.installed) {
            EXPECT_TRUE(entries(program).isEmpty()) << entries(program).join(u' ').toStdString();
        }
    }
}

// An installed program that root could write beside: the window's files land
// in the configuration folder and nothing is written into bin/.
TEST_F(ProgramFolders, InstalledWindowKeepsItsSettingsInTheConfigurationFolder)
{
    const ScopedXdgConfigHome xdg(std::nullopt);
    // Declared before the window so that it is destroyed after it, even when the test ends early.
    const ComApartment apartment;
    const QString bin = installedBin();
    const AppPaths paths = AppPaths::forProgram(bin, home);
    const QString config = home + QStringLiteral("/.config/korvalink");

    auto window = std::make_unique<TForm1>(paths);
    // The work folder is there as soon as the window has been constructed, before anything is
    // saved.
    EXPECT_TRUE(QFileInfo(config + QStringLiteral("/Закачки")).isDir());
    window->move(300, 200);
    // The position is read back and not assumed to be 300, 200, because the platform may place the
    // window elsewhere. The saved value is compared with this one.
    const QPoint placed = window->pos();
    {
        // Destroying the window writes the settings. A message box shown then would wait for an
        // answer, so the answerer closes it, and its empty list proves that none came up.
        MessageBoxAnswerer boxes;
        window.reset();
        EXPECT_TRUE(boxes.shown.empty());
    }
    const platform::IniFile ini(config + QStringLiteral("/Options.ini"));
    EXPECT_EQ(ini.readInteger("Position", "Left", 0), placed.x());
    // No settings file existed at the start, so this is the default download folder, already
    // turned into a path under home.
    EXPECT_EQ(ini.readString("Settings", "DownloadDir", {}),
              home + QStringLiteral("/Korvalink Files"));
    EXPECT_TRUE(entries(bin).isEmpty()) << entries(bin).join(u' ').toStdString();

    // The next start reads them back from there.
    window = std::make_unique<TForm1>(AppPaths::forProgram(bin, home));
    EXPECT_EQ(window->pos(), placed);
    // Has to be alive while the window is destroyed, so that a message box cannot stall the test.
    MessageBoxAnswerer boxes;
    window.reset();
}

} // namespace
} // namespace korva::test
