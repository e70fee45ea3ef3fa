// wget's startup files and -e commands: "name = value" lines turned into the
// command-line options they stand for, so that one parser reads them all.
#pragma once

#include "exitstatus.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace korva::cli
{

// The options the startup files give, in the order they are read, or wget's
// message and status for a line they cannot take.
struct StartupOptions {
    QStringList arguments;
    QString error; // whole lines for standard error; empty when all were taken
    ExitStatus status = ExitStatus::Success;
};

// The option one wgetrc command stands for ("--directory-prefix=x" for
// "dir_prefix = x"); an empty text for a command that is taken and changes
// nothing here (those that only concern recursion, and passive FTP, which is
// always used); no value for a command korvalink-get does not know. Names are
// compared as wget compares them: without case, "_" or "-".
std::optional<QString> commandOption(const QString& command);

// The options of the startup files: configFile alone when given (--config),
// none with noConfig, else /etc/wgetrc when it exists and then $WGETRC (which
// must exist) or ~/.wgetrc when it exists. Blank lines and "#" comments are
// skipped.
StartupOptions readStartupFiles(bool noConfig, const QString& configFile);

// The options of -e commands; a command korvalink-get does not take gives
// wget's "Invalid --execute command" message.
StartupOptions executeCommands(const QStringList& commands);

} // namespace korva::cli
