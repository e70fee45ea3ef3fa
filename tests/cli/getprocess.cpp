/*
 * Runs a program in a chosen folder with a controlled environment and gathers its exit code and
 * output. runGet fills in the binary and goes through runProgram, which starts the process with
 * startProgram, closes its input, waits and reads both streams. startGet ends after the start and
 * leaves the waiting and reading to its caller. Both ways take their environment from
 * cleanEnvironment, whose temporary home is shared by all runs of one test process.
 */
#include "getprocess.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace korva::test
{

namespace
{

// A home of its own for every program the tests run, with an empty wgetrc.
QProcessEnvironment cleanEnvironment()
{
    // Static, so what one run leaves in HOME is there for the next one.
    static QTemporaryDir home;
    static const bool made = QFile(home.filePath("wgetrc")).open(QIODevice::WriteOnly);
    Q_UNUSED(made);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy",
                             "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("WGETRC"), home.filePath("wgetrc"));
    return environment;
}

void startProgram(QProcess& process, const QString& program, const QStringList& arguments,
                  const QString& folder, const QMap<QString, QString>& extra = {})
{
    QProcessEnvironment environment = cleanEnvironment();
    // Set last, so a test can put back a proxy variable or replace HOME.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    process.waitForStarted();
}

} // namespace

void startGet(QProcess& process, const QStringList& arguments, const QString& folder)
{
    startProgram(process, QStringLiteral(KORVA_GET_BINARY), arguments, folder);
}

GetRun runGet(const QStringList& arguments, const QString& folder, int timeoutMs)
{
    return runProgram(QStringLiteral(KORVA_GET_BINARY), arguments, folder, timeoutMs);
}

GetRun runProgram(const QString& program, const QStringList& arguments, const QString& folder,
                  int timeoutMs, const QMap<QString, QString>& environment)
{
    QProcess process;
    startProgram(process, program, arguments, folder, environment);
    // A program that reads its standard input now gets end of file instead of waiting for the
    // time-out.
    process.closeWriteChannel();
    GetRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    // A run killed after the time-out counts as a crash and gives -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace korva::test
