/*
 * Starts a server program, waits until it is ready and makes sure it ends. After start() a caller
 * learns of readiness either from a line the program prints or from its port accepting
 * connections; both waits give up early if the program exits. The destructor goes through stop(),
 * so an owner may also stop the program sooner.
 */
#include "childprocess.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korva::test
{
namespace
{

// Makes one real connection and closes it at once, so the server sees a client come and go for the
// attempt that succeeds.
bool acceptsConnections(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QString& logPath, bool keepStdout, QString* error)
{
    process_.setStandardInputFile(QProcess::nullDevice());
    // Appending lets both outputs share one log without overwriting each other, and keeps what an
    // earlier run wrote there.
    process_.setStandardErrorFile(logPath, QIODevice::Append);
    if (!keepStdout) {
        process_.setStandardOutputFile(logPath, QIODevice::Append);
    }
    // A crashed or aborted test run must not leave servers behind.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(program, arguments);
    if (!process_.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
        return false;
    }
    return true;
}

bool ChildProcess::isRunning() const
{
    return process_.state() == QProcess::Running;
}

// The newline is kept in the result. Output that arrives without one is not returned, so a last
// unfinished line before an exit gives an empty result.
QByteArray ChildProcess::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        // Data may arrive in pieces, so each wait gets only the time left and the loop checks
        // again for a whole line.
        if (!isRunning() || deadline.hasExpired() ||
            !process_.waitForReadyRead(int(deadline.remainingTime()))) {
            return {};
        }
    }
    return process_.readLine();
}

bool ChildProcess::waitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (acceptsConnections(port)) {
            // Another program may hold the port, so a connection counts only while the child is
            // still running.
            return isRunning();
        }
        // Doubles as the pause between attempts, and notices an early exit.
        if (process_.waitForFinished(20) || !isRunning()) {
            return false;
        }
    }
    return false;
}

void ChildProcess::stop()
{
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    // Each wait is bounded, so stopping takes about 10 seconds at worst.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ChildProcess::exitDescription() const
{
    if (isRunning()) {
        return QStringLiteral("still running");
    }
    if (process_.exitStatus() == QProcess::CrashExit) {
        return QStringLiteral("killed by a signal");
    }
    return QStringLiteral("exited with code %1").arg(process_.exitCode());
}

} // namespace korva::test
