// korvalink-get: download files from the command line with Korvalink's engine.
#include "comapartment.h"
#include "getsession.h"
#include "httpoptions.h"
#include "terminal.h"
#include "transportoptions.h"
#include "wgetrc.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <variant>

using namespace korva::cli;

namespace
{

void printText(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

int fail(ExitStatus status, const QString& message)
{
    printText(stderr, QStringLiteral("korvalink-get: %1\n").arg(message));
    return exitCode(status);
}

// What the command line and the startup files could not take: the whole
// text for standard error and the exit status.
struct Refusal {
    QString text;
    ExitStatus status;
};

// The options of the startup files, then of the command line with its -e
// commands where they stand; what comes later wins. The line is read once first to learn whether
// and which startup files to read.
std::variant<GetOptions, Refusal> readOptions(const QStringList& arguments)
{
    const ParsedCommandLine first = parseCommandLine(arguments);
    if (!first.options)
        return Refusal{first.error, first.status};
    const StartupOptions startup =
        readStartupFiles(first.options->noConfig, first.options->configFile);
    if (!startup.error.isEmpty())
        return Refusal{startup.error, startup.status};
    if (startup.arguments.isEmpty() && first.options->executeCommands.isEmpty())
        return *first.options;
    // Each -e command is taken where it stands among the options.
    const ParsedCommandLine all =
        parseCommandLine(startup.arguments + arguments,
                         [](const QString& command) { return executeCommands({command}); });
    if (!all.options)
        return Refusal{all.error, all.status};
    return *all.options;
}

// An -i argument that names a list on a server rather than a file.
bool isListAddress(const QString& input)
{
    const QString scheme = QUrl(input).scheme().toLower();
    return input.contains(QStringLiteral("://")) &&
           (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps");
}

struct FetchedList {
    ExitStatus status;
    QString path; // where the list was saved
};

// Downloads the list at options.inputFile as a download of its own, with the
// same options but no -O.
FetchedList fetchList(QCoreApplication& app, const GetOptions& options, ProgressPrinter& printer)
{
    GetOptions listOptions = options;
    listOptions.urls.clear();
    listOptions.inputFile.clear();
    listOptions.outputDocument.clear();
    GetSession session(listOptions, printer);
    QObject::connect(&session, &GetSession::finished, &app, &QCoreApplication::exit);
    session.start({options.inputFile});
    const auto status = static_cast<ExitStatus>(app.exec());
    return {status, session.savedFiles().value(0)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const korva::ComApartment com;
    const QStringList arguments = app.arguments().mid(1);
    const auto optionsOrError = readOptions(arguments);
    if (const auto* error = std::get_if<Refusal>(&optionsOrError)) {
        printText(stderr, error->text);
        return exitCode(error->status);
    }
    GetOptions options = std::get<GetOptions>(optionsOrError);
    if (options.showHelp) {
        printText(stdout, helpText());
        return exitCode(ExitStatus::Success);
    }
    if (options.showVersion) {
        printText(stdout, versionText());
        return exitCode(ExitStatus::Success);
    }
    // -o writes the messages to a file, -a appends them; the file is opened
    // before anything is downloaded, as wget does.
    std::FILE* messages = stderr;
    const QString logFile =
        !options.outputFile.isEmpty() ? options.outputFile : options.appendOutput;
    if (!logFile.isEmpty()) {
        messages = std::fopen(QFile::encodeName(logFile).constData(),
                              options.outputFile.isEmpty() ? "a" : "w");
        if (!messages)
            return fail(ExitStatus::Generic,
                        QStringLiteral("%1: %2").arg(logFile,
                                                     QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (options.askPassword) {
        const auto password = askPassword(QStringLiteral("Password: "));
        if (!password)
            return fail(ExitStatus::Generic, QStringLiteral("no terminal to ask for the password"));
        options.password = *password;
    }
    const TransportOptions transport(options, messages);
    const HttpOptions http(options, messages);
    const bool toTerminal = messages == stderr && isTerminal(STDERR_FILENO);
    PrinterSettings shown =
        PrinterSettings::from(options.quiet, options.verbose, options.debug, options.serverResponse,
                              options.progressType, options.showProgress, toTerminal, options.jobs);
    if (toTerminal)
        shown.width = terminalWidth(STDERR_FILENO);
    ProgressPrinter printer(messages, shown);
    printer.debugBanner();
    QStringList urls = options.urls;
    if (!options.inputFile.isEmpty()) {
        QString listPath = options.inputFile;
        QString base = options.base;
        // A list at an address is downloaded and kept as any file, and its
        // relative entries are taken from where it came (unless -B says).
        if (isListAddress(options.inputFile)) {
            const FetchedList fetched = fetchList(app, options, printer);
            if (fetched.status != ExitStatus::Success)
                return exitCode(fetched.status);
            listPath = fetched.path;
            if (base.isEmpty())
                base = options.inputFile;
        }
        const auto listed = readAddressList(listPath);
        if (!listed)
            return fail(ExitStatus::FileError, QStringLiteral("cannot read %1").arg(listPath));
        // -B resolves the list's relative addresses against the base.
        for (const QString& address : *listed)
            urls += base.isEmpty() || address.contains(QStringLiteral("://"))
                        ? address
                        : QUrl(base).resolved(QUrl(address)).toString();
    }
    GetSession session(options, printer);
    QObject::connect(&session, &GetSession::finished, &app, &QCoreApplication::exit);
    watchInterrupts([&session] { session.interrupt(); });
    session.start(urls);
    const int status = app.exec();
    http.saveCookies();
    return status;
}
