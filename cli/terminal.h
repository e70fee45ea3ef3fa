// The few things korvalink-get needs from the terminal and the process.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korva::cli
{

// True when the stream behind fd is a terminal.
bool isTerminal(int fd);

// The columns of the terminal behind fd; 80 when it does not say.
int terminalWidth(int fd);

// Asks for a password on the controlling terminal without echoing it; empty
// when there is no terminal.
std::optional<QString> askPassword(const QString& prompt);

// The addresses in an input file, one a line ("-": standard input); blank
// lines and lines starting with '#' are skipped. Empty when it cannot be read.
std::optional<QStringList> readAddressList(const QString& path);

// Calls onInterrupt from the event loop when the process gets SIGINT (or
// SIGTERM). Install once, after the application object exists.
void watchInterrupts(std::function<void()> onInterrupt);

} // namespace korva::cli
