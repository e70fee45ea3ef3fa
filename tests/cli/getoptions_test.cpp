// korvalink-get's command line: wget's parsing, its error texts, and the help
// and completion lists generated from the option table.
#include "getoptions.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korva::cli;

namespace
{

// Table-driven checks of the command-line parser: each row's arguments go through
// parseCommandLine(), and the outcome is compared as plain text. For an accepted line,
// changedFields() walks the options field by field, and the overload of shown() that fits the
// field's type writes the value. For a refused line, usage() or oneLine() builds the full error
// text to expect. Later tests take the parsed options on to connectionsPerFile() and
// connectPhaseSeconds(), and hold the help text and the completion list against each other and the
// parser.
QString shown(bool v)
{
    return v ? "on" : "off";
}
QString shown(int v)
{
    return QString::number(v);
}
// The 64-bit overloads are needed because a qint64 or quint64 would otherwise convert equally well
// to int, double or bool, and the call in changedFields() would be ambiguous.
QString shown(qint64 v)
{
    return QString::number(v);
}
QString shown(quint64 v)
{
    return QString::number(v);
}
// The default format keeps six significant digits and drops trailing zeros, so 1.5 prints as "1.5"
// and a minute as "60". A double of a million or more would come out in exponent form, which a row
// would have to spell the same way.
QString shown(double v)
{
    return QString::number(v);
}
QString shown(const QString& v)
{
    return v;
}
// The bar keeps list items apart from the spaces between fields, so an item may hold spaces
// itself, as in "robots=off|tries = 3". An empty list prints as nothing, leaving just "name=".
QString shown(const QStringList& v)
{
    return v.join('|');
}

// The fields a command line changed, "name=value" in a fixed order, against
// the defaults with the single address "u", so each row names only what it set.
QString changedFields(const GetOptions& o)
{
    // Because the baseline holds one address, a line that leaves no address at all counts as a
    // change: --help alone gives "urls= showHelp=on", with nothing after the first equals sign.
    GetOptions d;
    d.urls = QStringList{"u"};
    QStringList out;
    // The generic lambda is instantiated for each field type, so a field of a new type needs its
    // own shown() overload. Passing both strings to one arg() call fills the two places in a
    // single pass, so a value that itself contains "%1" stays as it is.
    const auto add = [&](const char* name, auto GetOptions::*field) {
        if (o.*field != d.*field)
            out << QStringLiteral("%1=%2").arg(name, shown(o.*field));
    };
    // The order of these calls is the order of the names in the expected text, whatever order the
    // arguments came in: "-qO-" yields "outputDocument=- quiet=on". A field without a call here is
    // not compared, so a change to it would pass unnoticed.
    add("urls", &GetOptions::urls);
    add("inputFile", &GetOptions::inputFile);
    add("directory", &GetOptions::directory);
    add("outputDocument", &GetOptions::outputDocument);
    add("continuePartial", &GetOptions::continuePartial);
    add("userAgent", &GetOptions::userAgent);
    add("headers", &GetOptions::headers);
    add("user", &GetOptions::user);
    add("askPassword", &GetOptions::askPassword);
    add("postData", &GetOptions::postData);
    add("method", &GetOptions::method);
    add("checkCertificate", &GetOptions::checkCertificate);
    add("proxy", &GetOptions::proxy);
    add("jobs", &GetOptions::jobs);
    add("quiet", &GetOptions::quiet);
    add("showHelp", &GetOptions::showHelp);
    add("showVersion", &GetOptions::showVersion);
    add("debug", &GetOptions::debug);
    add("verbose", &GetOptions::verbose);
    add("serverResponse", &GetOptions::serverResponse);
    add("outputFile", &GetOptions::outputFile);
    add("appendOutput", &GetOptions::appendOutput);
    add("progressType", &GetOptions::progressType);
    add("showProgress", &GetOptions::showProgress);
    add("noConfig", &GetOptions::noConfig);
    add("configFile", &GetOptions::configFile);
    add("executeCommands", &GetOptions::executeCommands);
    add("noClobber", &GetOptions::noClobber);
    add("contentDisposition", &GetOptions::contentDisposition);
    add("restrictFileNames", &GetOptions::restrictFileNames);
    add("adjustExtension", &GetOptions::adjustExtension);
    add("defaultPage", &GetOptions::defaultPage);
    add("trustServerNames", &GetOptions::trustServerNames);
    add("createHostDirectories", &GetOptions::createHostDirectories);
    add("createDirectories", &GetOptions::createDirectories);
    add("forceDirectories", &GetOptions::forceDirectories);
    add("cutDirs", &GetOptions::cutDirs);
    add("protocolDirectories", &GetOptions::protocolDirectories);
    add("base", &GetOptions::base);
    add("bodyData", &GetOptions::bodyData);
    add("bodyFile", &GetOptions::bodyFile);
    add("dnsTimeout", &GetOptions::dnsTimeout);
    add("connectTimeout", &GetOptions::connectTimeout);
    add("readTimeout", &GetOptions::readTimeout);
    add("timeout", &GetOptions::timeout);
    add("limitRate", &GetOptions::limitRate);
    add("split", &GetOptions::split);
    add("maxConnectionPerServer", &GetOptions::maxConnectionPerServer);
    add("minSplitSize", &GetOptions::minSplitSize);
    // The retry settings sit in a nested structure that a pointer to a GetOptions member can't
    // reach into, so they are compared by hand. Their names therefore come after all the others in
    // a row's text.
    const korva::core::RetrySettings r = o.retry;
    const korva::core::RetrySettings dr = d.retry;
    if (r.tries != dr.tries)
        out << QStringLiteral("tries=%1").arg(r.tries);
    if (r.retryConnectionRefused != dr.retryConnectionRefused)
        out << QStringLiteral("retryConnectionRefused=%1").arg(shown(r.retryConnectionRefused));
    // The whole list is printed once it differs, not just the additions. With "503,x,429" the row
    // expects "504,503,429": 504 stands in front though it was not given, and the item that is no
    // number is dropped without an error.
    if (r.retryStatuses != dr.retryStatuses) {
        QStringList statuses;
        for (const int s : r.retryStatuses)
            statuses << QString::number(s);
        out << QStringLiteral("retryStatuses=%1").arg(statuses.join(','));
    }
    if (r.waitRetry != dr.waitRetry)
        out << QStringLiteral("waitRetry=%1").arg(r.waitRetry);
    if (r.wait != dr.wait)
        out << QStringLiteral("wait=%1").arg(r.wait);
    if (r.randomWait != dr.randomWait)
        out << QStringLiteral("randomWait=%1").arg(shown(r.randomWait));
    // When nothing differs the result is empty, which is what rows such as "-q --no-quiet u"
    // expect: the later switch puts the field back to its default.
    return out.join(' ');
}

// wget's usage error: the message, then its usage and "Try" lines.
QString usage(const QString& message)
{
    // Every character counts, since the error is compared whole: the blank line before "Try", the
    // backquote paired with a plain apostrophe, and the closing newline.
    return "korvalink-get: " + message +
           "\nUsage: korvalink-get [OPTION]... [URL]...\n\nTry `korvalink-get --help' for more "
           "options.\n";
}

// Used for a known option with a bad value. The message may still contain a line break of its own,
// as the one for --restrict-file-names does; only the usage text is left out.
QString oneLine(const QString& message)
{
    return "korvalink-get: " + message + '\n';
}

} // namespace

// Rows are independent, but arguments within one are not: a later option replaces an earlier one,
// so "-t3 --tries=x" ends with tries=0 and "-nv -v" ends at the default.
TEST(GetOptions, ParsesAsWgetDoes)
{
    // An empty error marks the row as one to be accepted, and then an empty "fields" is a real
    // expectation, that nothing changed. With an error given, "fields" is not looked at.
    struct Row {
        // The program's name is not included, so an empty list stands for a bare call and gives
        // "missing URL". Letters after an n in a bundle belong to it: "-ncv" means -nc and -nv,
        // while "-nvq" fails on "-nq" instead of setting quiet.
        QStringList arguments;
        // Sizes appear in bytes after the suffix is applied: "2048k" is 2048 * 1024 = 2097152, and
        // "1.5k" for --limit-rate is 1536. The rows also pin the limits of --min-split-size: 1M
        // and 1024M pass, while 1023K, which is 1047552 bytes, and 1025M are refused.
        QString fields; // what changedFields() gives, when the line is accepted
        // An abbreviated option is reported under its full name, as "--output-doc" is, but an
        // ambiguous one as it was typed, followed by the candidates.
        QString error;  // the whole standard-error text, when it is not
    };
    // The error texts are wget 1.21's for the same line, with the program's name.
    // clang-format off
    const Row rows[] = {
        // Bundled short options and both value forms.
        {{"-qO-", "u"}, "outputDocument=- quiet=on", {}},
        {{"-qc", "u"}, "continuePartial=on quiet=on", {}},
        {{"-qO", "file", "u"}, "outputDocument=file quiet=on", {}},
        {{"-Pdir", "u"}, "directory=dir", {}},
        {{"--output-document=f", "u"}, "outputDocument=f", {}},
        {{"--output-document", "f", "u"}, "outputDocument=f", {}},
        {{"-O", "-x", "u"}, "outputDocument=-x", {}},
        {{"u", "-q", "v"}, "urls=u|v quiet=on", {}},
        // Prefixes of long names; an exact name beats a longer one it begins.
        {{"--qui", "u"}, "quiet=on", {}},
        {{"--output-doc", "f", "u"}, "outputDocument=f", {}},
        {{"--user=me", "u"}, "user=me", {}},
        {{"--no-verb", "u"}, "verbose=off", {}},
        // Switches: --no-NAME, --NAME=on/off/yes/no/1/0.
        {{"-q", "--no-quiet", "u"}, "", {}},
        {{"--quiet=ON", "u"}, "quiet=on", {}},
        {{"-q", "--quiet=0", "u"}, "", {}},
        {{"--no-check-certificate", "u"}, "checkCertificate=off", {}},
        {{"--check-certificate=no", "u"}, "checkCertificate=off", {}},
        {{"--no-content-disposition", "u"}, "", {}},
        {{"--content-disposition", "u"}, "contentDisposition=on", {}},
        {{"--no-no-clobber", "-nc", "u"}, "noClobber=on", {}},
        // "--" ends the options; a lone "-" is an operand.
        {{"--", "-q", "--bogus"}, "urls=-q|--bogus", {}},
        {{"-q", "-"}, "urls=- quiet=on", {}},
        // The two-letter -n forms, alone, bundled and after other letters.
        {{"-nv", "u"}, "verbose=off", {}},
        {{"-ncv", "u"}, "verbose=off noClobber=on", {}},
        {{"-qnH", "u"}, "quiet=on createHostDirectories=off", {}},
        {{"-nd", "u"}, "createDirectories=off", {}},
        {{"-nv", "-v", "u"}, "", {}},
        // Logging and configuration.
        {{"-dS", "-o", "log", "-a", "more", "u"}, "debug=on serverResponse=on outputFile=log appendOutput=more", {}},
        {{"--progress=dot:mega", "--show-progress", "u"}, "progressType=dot:mega showProgress=on", {}},
        {{"--no-config", "--config=rc", "u"}, "noConfig=on configFile=rc", {}},
        {{"-e", "robots=off", "--execute=tries = 3", "u"}, "executeCommands=robots=off|tries = 3", {}},
        // Naming and placing files.
        {{"--restrict-file-names=windows,ascii", "-E", "--default-page=home.htm", "u"}, "restrictFileNames=windows,ascii adjustExtension=on defaultPage=home.htm", {}},
        {{"--trust-server-names", "-x", "--cut-dirs=2", "--protocol-directories", "-B", "http://b/", "u"}, "trustServerNames=on forceDirectories=on cutDirs=2 protocolDirectories=on base=http://b/", {}},
        {{"--method=put", "--body-data=x", "--body-file=f", "u"}, "method=PUT bodyData=x bodyFile=f", {}},
        // Our own: one transfer at a time unless -j says more.
        {{"-j3", "--proxy=h:8080", "u"}, "proxy=h:8080 jobs=3", {}},
        {{"-i", "list"}, "urls= inputFile=list", {}},
        // Several connections for one file, with aria2's names and sizes.
        {{"-s8", "--max-connection-per-server=8", "u"}, "split=8 maxConnectionPerServer=8", {}},
        {{"--split", "3", "--min-split-size", "1M", "u"}, "split=3 minSplitSize=1048576", {}},
        {{"--min-split-size=2048k", "u"}, "minSplitSize=2097152", {}},
        {{"--min-split-size=1024M", "u"}, "minSplitSize=1073741824", {}},
        {{"--min-split-size=1048576", "u"}, "minSplitSize=1048576", {}},
        {{"--help"}, "urls= showHelp=on", {}},
        {{"-V"}, "urls= showVersion=on", {}},
        // Usage errors, as getopt words them.
        {{"--bogus", "u"}, {}, usage("unrecognized option '--bogus'")},
        {{"--jobs3=2", "u"}, {}, usage("unrecognized option '--jobs3=2'")},
        {{"--no-help", "u"}, {}, usage("unrecognized option '--no-help'")},
        {{"-Z", "u"}, {}, usage("invalid option -- 'Z'")},
        {{"-qZ", "u"}, {}, usage("invalid option -- 'Z'")},
        {{"u", "-O"}, {}, usage("option requires an argument -- 'O'")},
        {{"u", "-e"}, {}, usage("option requires an argument -- 'e'")},
        {{"u", "-n"}, {}, usage("option requires an argument -- 'n'")},
        {{"u", "--output-document"}, {}, usage("option '--output-document' requires an argument")},
        {{"u", "--output-doc"}, {}, usage("option '--output-document' requires an argument")},
        {{"--help=x"}, {}, usage("option '--help' doesn't allow an argument")},
        {{"--no-quiet=on", "u"}, {}, usage("option '--no-quiet' doesn't allow an argument")},
        {{"--pro", "u"}, {}, usage("option '--pro' is ambiguous; possibilities: '--progress' '--proxy' '--protocol-directories' '--proxy-user' '--proxy-password'")},
        {{"-nvq", "u"}, {}, usage("illegal option -- `-nq'")},
        {{}, {}, usage("missing URL")},
        {{"-q", "--"}, {}, usage("missing URL")},
        // Bad values: one line, no usage.
        {{"--quiet=x", "u"}, {}, oneLine("--quiet: Invalid boolean \u2018x\u2019; use `on' or `off'.")},
        {{"--quiet=", "u"}, {}, oneLine("--quiet: Invalid boolean \u2018\u2019; use `on' or `off'.")},
        {{"-t", "inf", "--retry-connrefused", "u"}, "tries=0 retryConnectionRefused=on", {}},
        {{"-t3", "--tries=x", "u"}, "tries=0", {}},
        {{"-T", "5", "u"}, "dnsTimeout=5 connectTimeout=5 readTimeout=5 timeout=5", {}},
        {{"--read-timeout=1m", "--waitretry=2", "-w", "1.5", "--random-wait", "u"}, "readTimeout=60 waitRetry=2 wait=1.5 randomWait=on", {}},
        {{"--limit-rate=1.5k", "--retry-on-http-error=503,x,429", "u"}, "limitRate=1536 retryStatuses=504,503,429", {}},
        {{"--timeout=x", "u"}, {}, oneLine("--timeout: Invalid time period \u2018x\u2019")},
        {{"--limit-rate=fast", "u"}, {}, oneLine("--limit-rate: Invalid byte value \u2018fast\u2019")},
        {{"--tries=-1", "u"}, {}, oneLine("--tries: Invalid number \u2018-1\u2019.")},
        {{"--cut-dirs=-1", "u"}, {}, oneLine("--cut-dirs: Invalid number \u2018-1\u2019.")},
        {{"--cut-dirs=3x", "u"}, "cutDirs=3", {}},
        {{"--cut-dirs=x", "u"}, "", {}},
        {{"--cut-dirs=99999999999", "u"}, {}, oneLine("--cut-dirs: Invalid number \u201899999999999\u2019.")},
        {{"--progress=bogus", "u"}, {}, oneLine("--progress: Invalid progress type \u2018bogus\u2019.")},
        {{"--restrict-file-names=", "u"}, {}, oneLine("--restrict-file-names: Invalid restriction \u2018\u2019,\n    use [unix|vms|windows],[lowercase|uppercase],[nocontrol],[ascii].")},
        {{"-e", "foo", "u"}, {}, oneLine("Invalid --execute command \u2018foo\u2019")},
        {{"-j", "0", "u"}, {}, oneLine("--jobs: Invalid number \u20180\u2019.")},
        {{"-s", "0", "u"}, {}, oneLine("--split: Invalid number \u20180\u2019.")},
        {{"--split=2x", "u"}, {}, oneLine("--split: Invalid number \u20182x\u2019.")},
        {{"--max-connection-per-server=17", "u"}, {}, oneLine("--max-connection-per-server: Invalid number \u201817\u2019.")},
        {{"--max-connection-per-server=-1", "u"}, {}, oneLine("--max-connection-per-server: Invalid number \u2018-1\u2019.")},
        {{"--min-split-size=1023K", "u"}, {}, oneLine("--min-split-size: Invalid byte value \u20181023K\u2019")},
        {{"--min-split-size=1025M", "u"}, {}, oneLine("--min-split-size: Invalid byte value \u20181025M\u2019")},
        {{"--min-split-size=1G", "u"}, {}, oneLine("--min-split-size: Invalid byte value \u20181G\u2019")},
        {{"--min-split-size=1.5M", "u"}, {}, oneLine("--min-split-size: Invalid byte value \u20181.5M\u2019")},
        {{"--min-split-size=-4M", "u"}, {}, oneLine("--min-split-size: Invalid byte value \u2018-4M\u2019")},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The checks below don't stop the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(qPrintable(row.arguments.join(' ')));
        const ParsedCommandLine parsed = parseCommandLine(row.arguments);
        // Checked for accepted rows too, where it proves that no message was produced. The
        // conversion to std::string lets a failure print readable text.
        EXPECT_EQ(parsed.error.toStdString(), row.error.toStdString());
        if (row.error.isEmpty()) {
            // An ASSERT would leave the test at the first bad row and hide the rest, so the check
            // only records the failure and the "if" keeps the empty optional from being read.
            EXPECT_TRUE(parsed.options.has_value());
            if (parsed.options) {
                EXPECT_EQ(changedFields(*parsed.options).toStdString(), row.fields.toStdString());
            }
        } else {
            // A refused line must hand back no options at all, so a caller can't go on with
            // half-parsed ones.
            EXPECT_FALSE(parsed.options.has_value());
        }
    }
}

// A file's connections are the lesser of --split and
// --max-connection-per-server, as in aria2: both must be raised for more than
// one. A refused value ends the run with wget's status for bad options.
TEST(GetOptions, ConnectionsPerFile)
{
    // "-s8" alone still gives 1, because the other limit stays at its default and the lesser one
    // wins. With both raised, 3 and 16 give 3, and 64 and 16 give 16.
    struct Row {
        QStringList arguments;
        int connections;
    };
    // clang-format off
    const Row rows[] = {
        {{"u"}, 1},
        {{"-s8", "u"}, 1},
        {{"--max-connection-per-server=8", "u"}, 1},
        {{"-s8", "--max-connection-per-server=8", "u"}, 8},
        {{"-s", "3", "--max-connection-per-server=16", "u"}, 3},
        {{"-s", "64", "--max-connection-per-server=16", "u"}, 16},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.arguments.join(' ')));
        const ParsedCommandLine parsed = parseCommandLine(row.arguments);
        // The next line reads the optional without a test, so a refused row has to end the test
        // here.
        ASSERT_TRUE(parsed.options.has_value());
        EXPECT_EQ(connectionsPerFile(*parsed.options), row.connections);
    }
    // Zero is below the accepted range of each of these options. The exit status is checked here
    // because the first table compares only the message.
    for (const char* bad : {"--split=0", "--max-connection-per-server=0", "--min-split-size=0"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseCommandLine({bad, "u"}).status, ExitStatus::BadOptions);
    }
}

// -T gives finding the host and connecting one span together; the two spans
// given apart (after it) add up, as libcurl has one limit for both.
TEST(GetOptions, ConnectPhaseSeconds)
{
    // Order matters: "-T 5 --connect-timeout=3" keeps 5 for the host lookup and adds 3, making 8,
    // while the same two reversed give 5, since -T then covers both spans again. It is not counted
    // twice as 10, and a read timeout plays no part. Zero is the result both by default and for
    // "-T 0".
    struct Row {
        QStringList arguments;
        double seconds;
    };
    // clang-format off
    const Row rows[] = {
        {{"u"}, 0},
        {{"-T", "2", "u"}, 2},
        {{"--timeout=2", "--read-timeout=9", "u"}, 2},
        {{"--dns-timeout=2", "--connect-timeout=3", "u"}, 5},
        {{"-T", "5", "--connect-timeout=3", "u"}, 8},
        {{"--connect-timeout=3", "-T", "5", "u"}, 5},
        {{"-T", "0", "u"}, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.arguments.join(' ')));
        const ParsedCommandLine parsed = parseCommandLine(row.arguments);
        ASSERT_TRUE(parsed.options.has_value());
        // Exact comparison of doubles works because the expected values are small whole numbers,
        // and so are their sums.
        EXPECT_EQ(connectPhaseSeconds(*parsed.options), row.seconds);
    }
}

// Help and completion come from the same table: every spelling the parser
// accepts is offered for completion and parses, and --help names each option.
TEST(GetOptions, HelpAndCompletionCoverTheTable)
{
    const QStringList spellings = optionSpellings();
    const QString help = helpText();
    // A few spellings are required by name, because the loop below would pass without checking
    // anything if the list were empty.
    for (const char* expected : {"--quiet", "--no-quiet", "-q", "-nv", "-nc", "-nH", "-nd",
                                 "--no-check-certificate", "--content-disposition", "--execute"})
        EXPECT_TRUE(spellings.contains(expected)) << expected;
    for (const QString& s : spellings) {
        SCOPED_TRACE(qPrintable(s));
        if (s.startsWith("--")) {
            // A switch is named in --help by one of its two forms.
            const QString name = s.mid(2);
            // Gives the opposite form: "no-quiet" becomes "quiet", and "quiet" becomes "no-quiet".
            // One of the two in the help text is enough.
            const QString other = name.startsWith("no-") ? name.mid(3) : "no-" + name;
            // The space in front and the space or equals sign behind make the match a whole name,
            // so "--proxy" is not satisfied by a line for "--proxy-user".
            const auto named = [&help](const QString& n) {
                return help.contains(
                    QRegularExpression(" --" + QRegularExpression::escape(n) + "[ =]"));
            };
            EXPECT_TRUE(named(name) || named(other));
        } else {
            // Short forms are expected with two spaces before and a comma after, so "-n" could not
            // pass on the strength of "-nv".
            EXPECT_TRUE(help.contains("  " + s + ", "));
        }
        // Each spelling is one the parser knows (a value option takes "u" as its value).
        const QString error = parseCommandLine({s, "u"}).error;
        // Other errors are allowed, since a single "u" can't suit every option: after "-j" it is
        // an invalid number, and an option that takes it as its value may leave no address. Only
        // the wordings for an unknown or ambiguous name count as failures.
        EXPECT_FALSE(error.contains("unrecognized option") || error.contains("invalid option") ||
                     error.contains("illegal option") || error.contains("ambiguous"))
            << error.toStdString();
    }
    // These samples pin the column layout: long names begin after seven characters, whether those
    // hold "-nv," and one space, "-V," and two, or blanks alone where there is no short form.
    EXPECT_TRUE(help.contains("  -nv, --no-verbose "));
    EXPECT_TRUE(help.contains("  -V,  --version "));
    EXPECT_TRUE(help.contains("       --no-check-certificate "));
    EXPECT_TRUE(help.contains("  -O,  --output-document=FILE "));
    // The newlines on both sides require the group title to stand on a line of its own, not merely
    // to occur within a description.
    EXPECT_TRUE(help.contains("\nDirectories:\n"));
}
