/*
 * Rewrites "name = value" commands as long command-line options and tries each on the command-line
 * parser before keeping it. Startup files and -e commands take the same path: commandOption finds
 * the option, valueError checks its value, and the option is appended in reading order. The first
 * refused command ends the reading with error and status set, while the options taken before it
 * stay in arguments, so a caller has to look at error first.
 */
#include "wgetrc.h"

#include "failuretexts.h"
#include "getoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>

namespace korva::cli
{

namespace
{

const QString programName = QStringLiteral("korvalink-get");

// A name as wget compares it: lower case, without "_" and "-".
QString normalized(QString name)
{
    // "Dir_Prefix" and "dir-prefix" both become "dirprefix".
    return name.toLower().remove(QLatin1Char('_')).remove(QLatin1Char('-'));
}

// The commands whose names are not those of their options.
const QHash<QString, QString>& renamedCommands()
{
    // The keys must be in the form normalized() gives, because commandOption looks them up after
    // it; a key with a capital, "_" or "-" would never match.
    static const QHash<QString, QString> renamed = {
        {"dirprefix", "directory-prefix"},  {"input", "input-file"},
        {"logfile", "output-file"},         {"addhostdir", "host-directories"},
        {"dirstruct", "force-directories"}, {"httppasswd", "http-password"},
        {"httpproxy", "http-proxy"},        {"httpsproxy", "https-proxy"},
        {"ftpproxy", "ftp-proxy"},          {"noproxy", "no-proxy-domains"},
        {"proxypasswd", "proxy-password"},
    };
    return renamed;
}

// The commands taken without effect: recursion alone reads them.
bool takenWithoutEffect(const QString& name)
{
    static const QStringList names = {"robots"};
    return names.contains(name);
}

// The long option whose name is name, once normalized; empty when none is.
QString optionNamed(const QString& name)
{
    // Spellings with "--no-" are passed over, so a command whose option starts that way needs an
    // entry in renamedCommands, as "noproxy" has, or a branch of its own, as "useproxy" has.
    for (const QString& spelling : optionSpellings())
        if (spelling.startsWith(QStringLiteral("--")) &&
            !spelling.startsWith(QStringLiteral("--no-")) && normalized(spelling.mid(2)) == name)
            return spelling.mid(2);
    return {};
}

// "name = value" split at the first "=", both sides trimmed.
std::optional<std::pair<QString, QString>> splitCommand(const QString& command)
{
    const qsizetype equals = command.indexOf(QLatin1Char('='));
    // Refuses a line without "=" (-1) and one that starts with it (0). Later "=" signs stay in the
    // value: "a = b=c" gives "a" and "b=c". An empty value is accepted.
    if (equals <= 0)
        return std::nullopt;
    const QString name = command.left(equals).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return std::make_pair(name, command.mid(equals + 1).trimmed());
}

// wget's quotes under a UTF-8 locale.
QString quoted(const QString& text)
{
    return QStringLiteral("\u2018%1\u2019").arg(text);
}

// wget's message for a command whose value its option refuses, named by the
// command ("korvalink-get: quiet: Invalid boolean ..."); empty when the value
// is taken.
QString valueError(const QString& command, const QString& option)
{
    // The option is parsed on its own with "u" in the place of an address, so only its own value
    // is judged here, not how it fits with other options.
    const ParsedCommandLine parsed = parseCommandLine({option, QStringLiteral("u")});
    if (parsed.options)
        return {};
    const QString optionName = option.mid(2).section(QLatin1Char('='), 0, 0);
    QString text = parsed.error;
    // Dereferencing the split is sound because callers come here only after commandOption gave an
    // option, which needs a successful split. For "use_proxy = maybe", a message starting
    // "korvalink-get: --no-proxy:" is made to start "korvalink-get: useproxy:".
    return text.replace(
        QStringLiteral("%1: --%2:").arg(programName, optionName),
        QStringLiteral("%1: %2:").arg(programName, normalized(splitCommand(command)->first)));
}

// The options of one startup file, appended to into; false with into.error
// set for a line it cannot take.
bool readFile(const QString& path, StartupOptions& into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        into.error =
            QStringLiteral("%1: Cannot read %2 (%3).\n").arg(programName, path, errnoText(errno));
        into.status = ExitStatus::BadOptions;
        return false;
    }
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the file.
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto command = splitCommand(line);
        const std::optional<QString> option = command ? commandOption(line) : std::nullopt;
        if (!option) {
            // A line that cannot be split has no name to show, so the message quotes it whole.
            const QString name = command ? command->first : line;
            into.error = QStringLiteral("%1: Unknown command %2 in %3 at line %4.\n")
                             .arg(programName, quoted(name), path, QString::number(lineNumber));
            into.status = ExitStatus::BadOptions;
            return false;
        }
        // An empty option marks a command taken without effect: its value is not checked and
        // nothing is appended.
        if (const QString error = option->isEmpty() ? QString() : valueError(line, *option);
            !error.isEmpty()) {
            into.error = error + QStringLiteral("%1: Error in %2 at line %3.\n")
                                     .arg(programName, path, QString::number(lineNumber));
            into.status = ExitStatus::BadOptions;
            return false;
        }
        if (!option->isEmpty())
            into.arguments.append(*option);
    }
    return true;
}

} // namespace

std::optional<QString> commandOption(const QString& command)
{
    const auto parts = splitCommand(command);
    if (!parts)
        return std::nullopt;
    const QString name = normalized(parts->first);
    if (takenWithoutEffect(name))
        return QString();
    // "use_proxy = off" is --no-proxy; a value that is no boolean is left for
    // the option to refuse.
    if (name == QLatin1String("useproxy")) {
        const QString value = parts->second.toLower();
        const bool on = value == "on" || value == "yes" || value == "1";
        const bool off = value == "off" || value == "no" || value == "0";
        // The sense is turned round, so "use_proxy = Yes" becomes --no-proxy=off.
        return QStringLiteral("--no-proxy=%1")
            .arg(on    ? QStringLiteral("off")
                 : off ? QStringLiteral("on")
                       : parts->second);
    }
    // The renamed table wins over an option that happens to have the same normalized name.
    const QString option = renamedCommands().value(name, optionNamed(name));
    if (option.isEmpty())
        return std::nullopt;
    return QStringLiteral("--%1=%2").arg(option, parts->second);
}

StartupOptions readStartupFiles(bool noConfig, const QString& configFile)
{
    StartupOptions out;
    if (noConfig)
        return out;
    if (!configFile.isEmpty()) {
        // The result can be ignored, since out already carries the error and no other file
        // follows.
        readFile(configFile, out);
        return out;
    }
    const QString system = QStringLiteral("/etc/wgetrc");
    // A bad line in the system file ends the reading before the user's own file is looked at.
    if (QFileInfo::exists(system) && !readFile(system, out))
        return out;
    const QByteArray pointed = qgetenv("WGETRC");
    // A WGETRC that is set but empty counts as unset, and ~/.wgetrc is tried instead.
    if (!pointed.isEmpty()) {
        const QString path = QFile::decodeName(pointed);
        if (!QFileInfo::exists(path)) {
            out.error =
                QStringLiteral("%1: WGETRC points to %2, which couldn't be accessed because "
                               "of error: %3.\n")
                    .arg(programName, path, errnoText(ENOENT));
            // This failure has the Generic status, unlike a file that exists but cannot be opened,
            // which gives BadOptions.
            out.status = ExitStatus::Generic;
            return out;
        }
        readFile(path, out);
        return out;
    }
    const QString user = QDir::home().filePath(QStringLiteral(".wgetrc"));
    if (QFileInfo::exists(user))
        readFile(user, out);
    return out;
}

StartupOptions executeCommands(const QStringList& commands)
{
    StartupOptions out;
    for (const QString& command : commands) {
        const std::optional<QString> option = commandOption(command);
        // Blank text and "#" comments are not skipped here as they are in a file: without a name
        // and "=" they are refused as invalid commands.
        if (!option) {
            out.error = QStringLiteral("%1: Invalid --execute command %2\n")
                            .arg(programName, quoted(command));
            out.status = ExitStatus::BadOptions;
            return out;
        }
        if (const QString error = option->isEmpty() ? QString() : valueError(command, *option);
            !error.isEmpty()) {
            out.error = error;
            out.status = ExitStatus::BadOptions;
            return out;
        }
        if (!option->isEmpty())
            out.arguments.append(*option);
    }
    return out;
}

} // namespace korva::cli
