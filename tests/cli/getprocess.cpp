#include "getprocess.h"

namespace korva::test
{

void startGet(QProcess& process, const QStringList& arguments, const QString& folder)
{
    process.setWorkingDirectory(folder);
    process.setProgram(QStringLiteral(KORVA_GET_BINARY));
    process.setArguments(arguments);
    process.start();
    process.waitForStarted();
}

GetRun runGet(const QStringList& arguments, const QString& folder, int timeoutMs)
{
    QProcess process;
    startGet(process, arguments, folder);
    process.closeWriteChannel();
    GetRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace korva::test
