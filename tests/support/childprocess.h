#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korva::test
{

// A server program run by a test fixture. The program gets no standard input, is
// killed if the test process dies first, and is stopped by the destructor.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with arguments. Its standard error goes to logPath; its standard
    // output too unless keepStdout, in which case readLine() reads it.
    // Returns false with *error set if it could not be started.
    bool start(const QString& program, const QStringList& arguments, const QString& logPath,
               bool keepStdout, QString* error);

    bool isRunning() const;
    // Waits up to timeoutMs for a whole line on standard output; empty on timeout or exit.
    QByteArray readLine(int timeoutMs);
    // Waits up to timeoutMs until 127.0.0.1:port accepts connections. False if the
    // time ran out or the program exited meanwhile.
    bool waitForPort(quint16 port, int timeoutMs);
    // Asks the program to end (SIGTERM), kills it after a grace period, and waits.
    void stop();
    // How the program ended, for error messages.
    QString exitDescription() const;

private:
    QProcess process_;
};

} // namespace korva::test
