/*
 * Settles where the program's files go. ofProcess() passes the real executable and home folders to
 * forProgram(), which classifies the program folder, lets settingsFolder() choose from that and
 * creates the chosen folder if it is another one. settingsFile() and workFolder() merely join
 * names to the stored folder and do not touch the disk.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#ifndef KORVA_APP_ID
#error "KORVA_APP_ID names the installed launcher; app/CMakeLists.txt defines it"
#endif
#ifndef KORVA_INSTALL_BINDIR
#error "KORVA_INSTALL_BINDIR is the bin folder of the installation; app/CMakeLists.txt defines it"
#endif

namespace korva
{

const QString AppId = QStringLiteral(KORVA_APP_ID);

namespace
{

bool sameFolder(const QString& a, const QString& b)
{
    // Canonical paths have symbolic links resolved and are empty for a path that does not exist.
    // Without the isEmpty() test, two missing folders would count as the same one.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

bool launcherBeside(const QString& programDir)
{
    const QString launcher =
        QStringLiteral("%1/../share/applications/%2.desktop").arg(programDir, AppId);
    return QFileInfo(launcher).isFile();
}

bool canCreateFileIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".korvalink-probe-XXXXXX")));
    return probe.open(); // removed again when probe goes
}

// Creates folder and each missing parent with the permissions the base
// directory rules ask for (the user alone); existing levels are left alone.
void makeUserFolder(const QString& folder)
{
    // Collected from the deepest level upwards but prepended, so parents come first: with /home/u
    // present, /home/u/a/b gives /home/u/a, then /home/u/a/b.
    QStringList missing;
    for (QString level = QDir::cleanPath(folder); !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        // A root is its own parent; without this exit the climb would not end if even that did not
        // exist.
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& level : missing) {
        if (!QDir().mkdir(level,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return;
    }
}

} // namespace

ProgramFolder inspectProgramFolder(const QString& programDir)
{
    // Comes before the write probe, so an installation whose folder happens to be writable still
    // counts as Installed.
    if (sameFolder(programDir, QStringLiteral(KORVA_INSTALL_BINDIR)) || launcherBeside(programDir))
        return ProgramFolder::Installed;
    return canCreateFileIn(programDir) ? ProgramFolder::Writable : ProgramFolder::NotWritable;
}

AppPaths AppPaths::ofProcess()
{
    return forProgram(QCoreApplication::applicationDirPath(), QDir::homePath());
}

AppPaths AppPaths::forProgram(const QString& programDir, const QString& homeDir)
{
    const QString settingsDir = settingsFolder({programDir, inspectProgramFolder(programDir),
                                                qEnvironmentVariable("XDG_CONFIG_HOME"), homeDir});
    if (settingsDir != programDir)
        makeUserFolder(settingsDir);
    return {settingsDir, homeDir};
}

QString AppPaths::settingsFile() const
{
    return QDir(settingsDir).filePath(QStringLiteral("Options.ini"));
}

QString AppPaths::workFolder() const
{
    return QDir(settingsDir).filePath(QStringLiteral("Закачки"));
}

} // namespace korva
