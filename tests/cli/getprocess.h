// Runs the real korvalink-get binary for a test.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace korva::test
{

struct GetRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs korvalink-get with arguments in folder and waits for it to end.
GetRun runGet(const QStringList& arguments, const QString& folder, int timeoutMs = 60000);

// Runs program (korvalink-get or wget) the same way. Both see the same clean
// environment: HOME and WGETRC in a folder of their own with an empty
// settings file, and no proxy variables; then the variables of environment,
// set over those.
GetRun runProgram(const QString& program, const QStringList& arguments, const QString& folder,
                  int timeoutMs = 60000, const QMap<QString, QString>& environment = {});

// Starts korvalink-get without waiting.
void startGet(QProcess& process, const QStringList& arguments, const QString& folder);

} // namespace korva::test
