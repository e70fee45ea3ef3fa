// The command line of korvalink-get: wget's option names and meanings.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korva::cli
{

struct GetOptions {
    QStringList urls;
    QString inputFile;       // -i: addresses one a line, "-" for standard input
    QString directory = "."; // -P
    QString outputDocument;  // -O
    bool continuePartial = false;
    QString userAgent;
    bool userAgentSet = false;
    QStringList headers;
    QString user, password;
    bool askPassword = false;
    QString postData, postFile;
    bool postDataSet = false;
    QString method;
    bool checkCertificate = true;
    QString proxy; // HOST:PORT
    int jobs = 4;
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
};

struct ParsedCommandLine {
    std::optional<GetOptions> options; // empty when the line is wrong
    QString error;                     // one line, for standard error
};

// Reads arguments (without the program name). Accepts "--name=value",
// "--name value", "-X value", "-Xvalue" and "--" ending the options. Unknown
// options, missing or malformed arguments, and a line without any address
// (unless -i, --help or --version is given) are errors.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// The text of --help and of --version.
QString helpText();
QString versionText();

} // namespace korva::cli
