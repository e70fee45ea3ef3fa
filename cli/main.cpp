// korvalink-get: download files from the command line with Korvalink's engine.
#include "bytestext.h"
#include "failuretexts.h"
#include "getsession.h"
#include "httpoptions.h"
#include "iri.h"
#include "netsettings.h"
#include "terminal.h"
#include "transportoptions.h"
#include "wgetrc.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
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
    QString path;        // where the list was saved
    QString contentType; // what the server said it is
    // The run's network settings after the fetch (an FTP mode it settled on
    // serves the addresses of the list too).
    korva::net::NetSettings settings;
};

// The command line as its bytes are: QCoreApplication::arguments() would
// lose what is not UTF-8 (an address or file name in another encoding).
QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(korva::platform::textFromBytes(argv[i]));
    return arguments;
}

// Downloads the list at options.inputFile as a download of its own, with the
// same options but no -O.
FetchedList fetchList(QCoreApplication& app, const GetOptions& options, ProgressPrinter& printer,
                      const korva::net::NetSettings& run, const QString& address,
                      const QHash<QString, QString>& originalForms)
{
    GetOptions listOptions = options;
    listOptions.urls.clear();
    listOptions.inputFile.clear();
    listOptions.outputDocument.clear();
    GetSession session(listOptions, printer, run);
    session.setOriginalForms(originalForms);
    QObject::connect(&session, &GetSession::finished, &app, &QCoreApplication::exit);
    session.start({address});
    const auto status = static_cast<ExitStatus>(app.exec());
    return {status, session.firstSavedFile(), session.firstSavedType(), *session.netSettings()};
}

// Makes the application on Qt's own event dispatcher instead of GLib's: a
// command-line tool has no GLib sources to serve, and each of the thousands
// of event-loop passes of a run of small files costs less (about 15% of the
// CPU of 5000 files). The variable is taken back at once, so that programs
// korvalink-get starts (a password helper) do not inherit it.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    const bool set = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (set)
        qputenv("QT_NO_GLIB", "1");
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    if (set)
        qunsetenv("QT_NO_GLIB");
    return app;
}

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
    QCoreApplication& app = *application;
    const QStringList arguments = rawArguments(argc, argv);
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
    // Said on standard error whatever -q and -o say, as wget says it.
    if (options.startPosition >= 0 && options.continuePartial)
        printText(stderr, QStringLiteral("Specifying both --start-pos and --continue is not "
                                         "recommended; --continue will be disabled.\n"));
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
                        QStringLiteral("%1: %2").arg(logFile, errnoText(errno)));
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
    // Addresses are requested as --iri, --local-encoding and --remote-encoding
    // say, with wget's verbose lines about each and about its file's name;
    // a relative one from a list is resolved against base.
    const IriConverter iri(iriSettings(options), localeCodeset());
    const bool saying = options.verbose && !options.quiet;
    const auto say = [&](const QStringList& lines) {
        for (const QString& line : lines)
            if (saying)
                printText(messages, line + '\n');
    };
    say(iri.settingMessages());
    // What every request of the run shares: TLS, HSTS and proxies, the HTTP
    // extras and the cookie jar, and a Location outside ASCII read in the
    // servers' encoding, as wget reads it.
    korva::net::NetSettings run;
    run.transport = transport.settings();
    run.httpExtras = http.extras();
    run.locationConverter = [iri](const QByteArray& location) {
        return iri.redirectAddress(location).bytes;
    };
    // Each address that is asked for in its UTF-8 form is asked for again
    // with its bytes as given when that form fails.
    QHash<QString, QString> originalForms;
    const auto encode = [&](const QString& given, const QString& base = {},
                            const std::optional<QByteArray>& encoding = {}) {
        const QByteArray bytes = korva::platform::bytesFromText(given);
        const IriResult converted =
            encoding ? iri.requestAddressIn(bytes, *encoding) : iri.requestAddress(bytes);
        say(converted.messages);
        QString address = QString::fromLatin1(converted.bytes);
        QString original = QString::fromLatin1(converted.original);
        if (!base.isEmpty()) {
            const QUrl from(QString::fromLatin1(
                iri.requestAddress(korva::platform::bytesFromText(base)).bytes));
            address = from.resolved(QUrl(address)).toString(QUrl::FullyEncoded);
            if (!original.isEmpty())
                original = from.resolved(QUrl(original)).toString(QUrl::FullyEncoded);
        }
        if (!original.isEmpty() && original != address)
            originalForms.insert(address, original);
        // The file name is worked out for its lines alone: not when they
        // are not said.
        if (saying)
            say(fileNameMessages(iri, address, options));
        return address;
    };
    QStringList urls;
    for (const QString& url : options.urls)
        urls += encode(url);
    if (!options.inputFile.isEmpty()) {
        QString listPath = options.inputFile;
        QString base = options.base;
        // A list from a server is in the charset it names, as wget reads it
        // (unless --remote-encoding says).
        std::optional<QByteArray> listEncoding;
        // A list at an address is downloaded and kept as any file, and its
        // relative entries are taken from where it came (unless -B says).
        if (isListAddress(options.inputFile)) {
            const QString listAddress = encode(options.inputFile);
            const FetchedList fetched =
                fetchList(app, options, printer, run, listAddress, originalForms);
            if (fetched.status != ExitStatus::Success)
                return exitCode(fetched.status);
            run = fetched.settings;
            listPath = fetched.path;
            if (options.iri && !options.remoteEncoding)
                listEncoding = charsetOfContentType(fetched.contentType);
            if (base.isEmpty())
                base = options.inputFile;
        }
        const auto listed = readAddressList(listPath);
        if (!listed)
            return fail(ExitStatus::FileError, QStringLiteral("cannot read %1").arg(listPath));
        // -B resolves the list's relative addresses against the base; the
        // list is in the local encoding, as the command line is, unless the
        // server named its charset.
        for (const QString& address : *listed)
            urls += encode(address, address.contains(QStringLiteral("://")) ? QString() : base,
                           listEncoding);
    }
    GetSession session(options, printer, run);
    session.setOriginalForms(originalForms);
    QObject::connect(&session, &GetSession::finished, &app, &QCoreApplication::exit);
    watchInterrupts([&session] { session.interrupt(); });
    session.start(urls);
    const int status = app.exec();
    http.saveCookies();
    return status;
}
