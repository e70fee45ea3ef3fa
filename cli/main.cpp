// korvalink-get: download files from the command line with Korvalink's engine.
#include "comapartment.h"
#include "getsession.h"
#include "terminal.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const korva::ComApartment com;
    const ParsedCommandLine parsed = parseCommandLine(app.arguments().mid(1));
    if (!parsed.options) {
        // The parser words the whole text, usage lines included, as wget does.
        printText(stderr, parsed.error);
        return exitCode(parsed.status);
    }
    GetOptions options = *parsed.options;
    if (options.showHelp) {
        printText(stdout, helpText());
        return exitCode(ExitStatus::Success);
    }
    if (options.showVersion) {
        printText(stdout, versionText());
        return exitCode(ExitStatus::Success);
    }
    QStringList urls = options.urls;
    if (!options.inputFile.isEmpty()) {
        const auto listed = readAddressList(options.inputFile);
        if (!listed)
            return fail(ExitStatus::FileError,
                        QStringLiteral("cannot read %1").arg(options.inputFile));
        urls += *listed;
    }
    if (options.askPassword) {
        const auto password = askPassword(QStringLiteral("Password: "));
        if (!password)
            return fail(ExitStatus::Generic, QStringLiteral("no terminal to ask for the password"));
        options.password = *password;
    }
    ProgressPrinter printer(stderr, isTerminal(STDERR_FILENO), options.quiet);
    GetSession session(options, printer);
    QObject::connect(&session, &GetSession::finished, &app, &QCoreApplication::exit);
    watchInterrupts([&session] { session.interrupt(); });
    session.start(urls);
    return app.exec();
}
