#include "getoptions.h"

#include <functional>
#include <map>

namespace korva::cli
{

namespace
{

using Setter = std::function<QString(GetOptions&, const QString&)>;

struct OptionRule {
    QString longName;
    QChar shortName;
    bool takesValue;
    Setter set;
};

QString setJobs(GetOptions& o, const QString& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 1 || n > 1000)
        return QStringLiteral("--jobs needs a number from 1 to 1000, not '%1'").arg(value);
    o.jobs = n;
    return {};
}

QString setProxy(GetOptions& o, const QString& value)
{
    const qsizetype colon = value.lastIndexOf(':');
    bool ok = false;
    if (colon > 0)
        value.mid(colon + 1).toUShort(&ok);
    if (!ok)
        return QStringLiteral("--proxy needs HOST:PORT, not '%1'").arg(value);
    o.proxy = value;
    return {};
}

QString setHeader(GetOptions& o, const QString& value)
{
    if (!value.contains(':') || value.contains('\r') || value.contains('\n'))
        return QStringLiteral("--header needs one 'Name: value' line, not '%1'").arg(value);
    o.headers.append(value);
    return {};
}

const std::vector<OptionRule>& optionRules()
{
    static const std::vector<OptionRule> rules = {
        {"directory-prefix", 'P', true,
         [](GetOptions& o, const QString& v) {
             o.directory = v;
             return QString();
         }},
        {"output-document", 'O', true,
         [](GetOptions& o, const QString& v) {
             o.outputDocument = v;
             return QString();
         }},
        {"continue", 'c', false,
         [](GetOptions& o, const QString&) {
             o.continuePartial = true;
             return QString();
         }},
        {"user-agent", 'U', true,
         [](GetOptions& o, const QString& v) {
             o.userAgent = v;
             o.userAgentSet = true;
             return QString();
         }},
        {"header", QChar(), true, setHeader},
        {"user", QChar(), true,
         [](GetOptions& o, const QString& v) {
             o.user = v;
             return QString();
         }},
        {"password", QChar(), true,
         [](GetOptions& o, const QString& v) {
             o.password = v;
             return QString();
         }},
        {"ask-password", QChar(), false,
         [](GetOptions& o, const QString&) {
             o.askPassword = true;
             return QString();
         }},
        {"post-data", QChar(), true,
         [](GetOptions& o, const QString& v) {
             o.postData = v;
             o.postDataSet = true;
             return QString();
         }},
        {"post-file", QChar(), true,
         [](GetOptions& o, const QString& v) {
             o.postFile = v;
             return QString();
         }},
        {"method", QChar(), true,
         [](GetOptions& o, const QString& v) {
             o.method = v.toUpper();
             return QString();
         }},
        {"no-check-certificate", QChar(), false,
         [](GetOptions& o, const QString&) {
             o.checkCertificate = false;
             return QString();
         }},
        {"proxy", QChar(), true, setProxy},
        {"input-file", 'i', true,
         [](GetOptions& o, const QString& v) {
             o.inputFile = v;
             return QString();
         }},
        {"jobs", 'j', true, setJobs},
        {"quiet", 'q', false,
         [](GetOptions& o, const QString&) {
             o.quiet = true;
             return QString();
         }},
        {"content-disposition", QChar(), false,
         [](GetOptions&, const QString&) { return QString(); }},
        {"version", 'V', false,
         [](GetOptions& o, const QString&) {
             o.showVersion = true;
             return QString();
         }},
        {"help", 'h', false,
         [](GetOptions& o, const QString&) {
             o.showHelp = true;
             return QString();
         }},
    };
    return rules;
}

const OptionRule* findLong(const QString& name)
{
    for (const OptionRule& s : optionRules())
        if (s.longName == name)
            return &s;
    return nullptr;
}

const OptionRule* findShort(QChar c)
{
    for (const OptionRule& s : optionRules())
        if (!s.shortName.isNull() && s.shortName == c)
            return &s;
    return nullptr;
}

// Reads the option at arguments[i]; advances i past what it used.
QString takeOption(const QStringList& arguments, qsizetype& i, GetOptions& o)
{
    const QString arg = arguments[i];
    const OptionRule* rule = nullptr;
    std::optional<QString> value;
    QString shown = arg;
    if (arg.startsWith("--")) {
        const qsizetype eq = arg.indexOf('=');
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        if (eq >= 0)
            value = arg.mid(eq + 1);
        rule = findLong(name);
        shown = "--" + name;
    } else {
        rule = findShort(arg.at(1));
        shown = arg.left(2);
        if (arg.size() > 2)
            value = arg.mid(2);
    }
    if (!rule)
        return QStringLiteral("unknown option '%1'").arg(shown);
    if (!rule->takesValue) {
        if (value)
            return QStringLiteral("option '%1' takes no value").arg(shown);
        return rule->set(o, QString());
    }
    if (!value) {
        if (i + 1 >= arguments.size())
            return QStringLiteral("option '%1' needs a value").arg(shown);
        value = arguments[++i];
    }
    return rule->set(o, *value);
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    GetOptions o;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.startsWith('-')) {
            const QString error = takeOption(arguments, i, o);
            if (!error.isEmpty())
                return {std::nullopt, error};
        } else {
            o.urls.append(arg);
        }
    }
    if (o.showHelp || o.showVersion)
        return {o, {}};
    if (o.urls.isEmpty() && o.inputFile.isEmpty())
        return {std::nullopt, QStringLiteral("missing URL")};
    if (!o.outputDocument.isEmpty() && o.urls.size() > 1)
        return {std::nullopt, QStringLiteral("-O takes one address only")};
    return {o, {}};
}

QString versionText()
{
    return QStringLiteral("korvalink-get 0.1.0\n");
}

QString helpText()
{
    return QStringLiteral(
        "Usage: korvalink-get [OPTION]... URL...\n"
        "Download files over HTTP, HTTPS, FTP and file addresses.\n"
        "\n"
        "  -P, --directory-prefix=DIR  save files in DIR (default: the current folder)\n"
        "  -O, --output-document=FILE  with one address: save it as FILE\n"
        "  -c, --continue              continue a partially downloaded file\n"
        "  -U, --user-agent=TEXT       identify as TEXT\n"
        "      --header=LINE           add the header LINE (repeatable)\n"
        "      --user=NAME             user name for servers that ask\n"
        "      --password=TEXT         password for servers that ask\n"
        "      --ask-password          ask for the password on the terminal\n"
        "      --post-data=TEXT        send TEXT with a POST request\n"
        "      --post-file=FILE        send the contents of FILE with a POST request\n"
        "      --method=VERB           use VERB as the request method\n"
        "      --no-check-certificate  do not verify the server's certificate\n"
        "      --proxy=HOST:PORT       go through this HTTP proxy\n"
        "  -i, --input-file=FILE       read addresses from FILE ('-': standard input)\n"
        "  -j, --jobs=N                run N transfers at once (default 4)\n"
        "  -q, --quiet                 print nothing but errors\n"
        "      --content-disposition   accepted; names always follow Content-Disposition\n"
        "  -V, --version               print the version and exit\n"
        "  -h, --help                  print this help and exit\n"
        "\n"
        "Exit status: 0 success, 1 generic error, 2 bad options, 3 file input/output\n"
        "error, 4 network failure, 5 certificate verification failure, 6 authentication\n"
        "failure, 8 the server answered with an error, 130 interrupted.\n");
}

} // namespace korva::cli
