/*
 * Turns a command line into a filled GetOptions, or into an error text with its exit status, and
 * builds the help from the same table. optionRules() holds one rule per option, with the setter
 * that checks and stores its value; the parser, the help and the list of spellings all walk that
 * table. parseCommandLine passes the arguments to takeArguments, which sends each option to
 * takeLongOption or takeShortOptions, and these find the rule and call its setter. Setters write
 * into one shared GetOptions in the order given, so a later option can overwrite an earlier one.
 * An empty error string means success throughout.
 */
#include "getoptions.h"

#include "versiontext.h"

#include <cmath>

#include <functional>
#include <limits>
#include <vector>

namespace korva::cli
{

namespace
{

const QString programName = QStringLiteral("korvalink-get");

// What an option takes after its name.
enum class ArgumentKind {
    None,   // --help: nothing, and no --no- form
    Switch, // --quiet: nothing, or =on/off; --no-quiet turns it off
    Value,  // --output-document: a value, after '=' or as the next argument
};

// The groups of --help.
enum class Group { Startup, Logging, Download, Directories, Http, Https };

using SwitchSetter = std::function<void(GetOptions&, bool)>;
// Returns an error message (without the program name) for a bad value.
using ValueSetter = std::function<QString(GetOptions&, const QString&)>;

// Members all have initializers so each maker names only what its kind uses.
struct OptionRule {
    // Kept without dashes: takeLongOption compares it with the text after "--", and longSpellings
    // puts "no-" before it for a switch.
    QString longName{};
    QString shortName{};    // "q", or a two-letter "-n" form such as "nc"
    QString offShortName{}; // for switches: the short form that turns it off ("nv")
    ArgumentKind kind = ArgumentKind::None;
    Group group = Group::Startup;
    QString argumentName{};    // shown in --help as --name=ARGUMENT
    QString help{};            // one line for --help
    bool helpShowsOff = false; // --help names --no-NAME: a switch that is on by default
    // Filled for None and Switch rules, while setValue is filled for Value rules. The other one
    // stays an empty std::function, whose call would throw std::bad_function_call, so the parser
    // must test kind before it calls either.
    SwitchSetter setSwitch{};
    ValueSetter setValue{};
    QString offHelp{}; // a second --help line for the off form, when it has one (-nv)
    // Taken from startup files and -e (and by its whole name on the command
    // line), but not shown in --help, completed or matched by a prefix.
    bool startupOnly = false;
};

// A usage error: the message, then wget's usage and "Try" lines.
QString usageError(const QString& message)
{
    // Both texts go into one arg() call, which replaces the markers in a single pass. With chained
    // calls, a "%1" or "%2" typed by the user and repeated in message could be taken for a marker.
    return QStringLiteral("%1: %2\nUsage: %1 [OPTION]... [URL]...\n\nTry `%1 --help' for more "
                          "options.\n")
        .arg(programName, message);
}

// An error in an option's value: one line, as wget prints those.
QString valueError(const QString& message)
{
    return QStringLiteral("%1: %2\n").arg(programName, message);
}

// Values in messages are quoted as wget quotes them under a UTF-8 locale.
QString quoted(const QString& text)
{
    return QStringLiteral("\u2018%1\u2019").arg(text);
}

// Takes the option's name without dashes. The program name and the newline are left out here,
// because applyValue adds them through valueError.
QString invalidNumber(const QString& option, const QString& value)
{
    return QStringLiteral("--%1: Invalid number %2.").arg(option, quoted(value));
}

// wget's booleans: on/yes/1 and off/no/0.
std::optional<bool> parseBoolean(const QString& value)
{
    // Lowered first, so "ON" and "Yes" count too. Any other text, the empty one of "--quiet="
    // included, gives nullopt, which takeLongOption reports as an invalid boolean.
    const QString v = value.toLower();
    if (v == "on" || v == "yes" || v == "1")
        return true;
    if (v == "off" || v == "no" || v == "0")
        return false;
    return std::nullopt;
}

// A rule that takes no value and sets one field: a command such as --help
// (ArgumentKind::None) or a switch.
OptionRule flagRule(ArgumentKind kind, Group group, const QString& longName,
                    const QString& shortName, const QString& offShortName, bool helpShowsOff,
                    const QString& help, bool GetOptions::*field)
{
    // The lambda holds a pointer to member, not to an object, so the one static rule can write
    // into whichever GetOptions the parser hands it.
    return {.longName = longName,
            .shortName = shortName,
            .offShortName = offShortName,
            .kind = kind,
            .group = group,
            .help = help,
            .helpShowsOff = helpShowsOff,
            .setSwitch = [field](GetOptions& o, bool on) { o.*field = on; }};
}

// The kind None is what keeps such an option from having a "--no-" form or accepting "=value". Its
// setter is therefore called with true only.
OptionRule command(Group group, const QString& longName, const QString& shortName,
                   const QString& help, bool GetOptions::*field)
{
    return flagRule(ArgumentKind::None, group, longName, shortName, {}, false, help, field);
}

// Being a Switch, the option gets its "--no-" spelling from longSpellings, so the table needs no
// second rule for the off form.
OptionRule onOff(Group group, const QString& longName, const QString& shortName,
                 const QString& help, bool GetOptions::*field)
{
    return flagRule(ArgumentKind::Switch, group, longName, shortName, {}, false, help, field);
}

// A switch on by default: --help shows the form that turns it off, and its
// short form, if any, is the one that turns it off (-nH).
OptionRule offOn(Group group, const QString& longName, const QString& offShortName,
                 const QString& help, bool GetOptions::*field)
{
    // The field keeps its positive sense: "-nH" is found through offShortName, which makes the
    // parser call the setter with false, and createHostDirectories becomes false. The help text
    // passed here must describe the off form, since that is the one shown.
    return flagRule(ArgumentKind::Switch, group, longName, {}, offShortName, true, help, field);
}

// A switch with a setter of its own, for a field inside another setting.
OptionRule onOff(Group group, const QString& longName, const QString& help, SwitchSetter set)
{
    // The null field is a placeholder. The setter that flagRule builds from it must never run,
    // since writing through a null pointer to member is undefined; the next line replaces it
    // before the rule leaves this function.
    OptionRule r = flagRule(ArgumentKind::Switch, group, longName, {}, {}, false, help, nullptr);
    r.setSwitch = std::move(set);
    return r;
}

// The setter decides whether the value is accepted: an empty result means it was stored, and any
// other text becomes the error shown. It should therefore leave the options alone when it returns
// a message.
OptionRule value(Group group, const QString& longName, const QString& shortName,
                 const QString& argumentName, const QString& help, ValueSetter set)
{
    return {.longName = longName,
            .shortName = shortName,
            .kind = ArgumentKind::Value,
            .group = group,
            .argumentName = argumentName,
            .help = help,
            .setValue = std::move(set)};
}

OptionRule text(Group group, const QString& longName, const QString& shortName,
                const QString& argumentName, const QString& help, QString GetOptions::*field)
{
    return value(group, longName, shortName, argumentName, help,
                 [field](GetOptions& o, const QString& v) {
                     // Any text is accepted, the empty one too, and a repeated option replaces the
                     // value stored before.
                     o.*field = v;
                     return QString();
                 });
}

// A value whose field has a companion saying it was given at all (an empty
// --post-data still makes a POST).
OptionRule markedText(Group group, const QString& longName, const QString& shortName,
                      const QString& argumentName, const QString& help, QString GetOptions::*field,
                      bool GetOptions::*given)
{
    return value(group, longName, shortName, argumentName, help,
                 [field, given](GetOptions& o, const QString& v) {
                     // The text alone cannot tell "--post-data=" from no option at all, as both
                     // leave it empty. Nothing here sets the mark back to false, so it stays once
                     // the option has been seen.
                     o.*field = v;
                     o.*given = true;
                     return QString();
                 });
}

// Accepts whole numbers from 1 to 1000. ok is tested first because toInt gives 0 for text that is
// no number; 0, "4x" and 1001 are all refused, and o.jobs then keeps its value.
QString setJobs(GetOptions& o, const QString& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok || n < 1 || n > 1000)
        return invalidNumber("jobs", v);
    o.jobs = n;
    return {};
}

// A count of connections: a whole number from 1 to most. Empty when refused.
std::optional<int> connectionCount(const QString& v, int most)
{
    // A number too large for an int also leaves ok false, so it is refused in the same way as text
    // that is no number.
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= most ? std::optional<int>(n) : std::nullopt;
}

// There is no upper bound here beyond what an int holds. The number that takes effect is limited
// later, in connectionsPerFile, so the order of this option and the cap on the command line does
// not matter.
QString setSplit(GetOptions& o, const QString& v)
{
    const std::optional<int> n = connectionCount(v, std::numeric_limits<int>::max());
    if (!n)
        return invalidNumber("split", v);
    o.split = *n;
    return {};
}

// The range 1 to 16 is the one the option's help line states; change both together.
QString setMaxConnectionPerServer(GetOptions& o, const QString& v)
{
    const std::optional<int> n = connectionCount(v, 16);
    if (!n)
        return invalidNumber("max-connection-per-server", v);
    o.maxConnectionPerServer = *n;
    return {};
}

// A range size as aria2 writes one: whole bytes with an optional K or M
// (powers of 1024), from 1M to 1024M. Splitting finer costs a request per
// range for little; coarser leaves connections idle on all but huge files.
QString setMinSplitSize(GetOptions& o, const QString& v)
{
    // Upper-casing lets "4m" and "4M" mean the same. "1536K" gives n = 1536 and scale = 1024, so
    // 1572864 bytes, which is accepted; "512K" is 524288 bytes, below the lower limit of 1048576,
    // and is refused.
    constexpr quint64 mib = 1024 * 1024;
    QString text = v.trimmed().toUpper();
    quint64 scale = 1;
    if (text.endsWith('K') || text.endsWith('M')) {
        scale = text.endsWith('K') ? 1024 : mib;
        text.chop(1);
    }
    bool ok = false;
    const quint64 n = text.toULongLong(&ok);
    // toULongLong accepts a leading sign, so the first character is checked as well: "+4M" is
    // refused although it converts.
    const bool digitsOnly = ok && !text.isEmpty() && text.front().isDigit();
    // The upper limit is divided by the scale instead of multiplying n first. For "M" the largest
    // n is 1024 and for "K" it is 1048576, so by the time n * scale is computed it cannot
    // overflow. The order of these tests matters for that reason.
    if (!digitsOnly || n > 1024 * mib / scale || n * scale < mib)
        return QStringLiteral("--min-split-size: Invalid byte value %1").arg(quoted(v));
    o.minSplitSize = n * scale;
    return {};
}

// A count as wget 1.21 reads it: the leading digits ("3x" is 3, "x" is 0);
// a negative number or one beyond an int is refused. Empty when refused.
std::optional<int> wgetCount(const QString& v)
{
    // Only a minus followed by a digit counts as a negative number. "-3" is refused, while "-x"
    // has no leading digits and falls through to the 0 below.
    const QString text = v.trimmed();
    if (text.startsWith(QLatin1Char('-')) && text.size() > 1 && text[1].isDigit())
        return std::nullopt;
    // A leading plus is stepped over and first remembers where the digits begin, so "+5x" is cut
    // down to "5".
    qsizetype digits = text.startsWith(QLatin1Char('+')) ? 1 : 0;
    const qsizetype first = digits;
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    if (digits == first)
        return 0;
    bool ok = false;
    // The slice holds digits only, so the conversion can fail here just for a number beyond an
    // int, such as 99999999999.
    const int n = text.mid(first, digits - first).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString setCutDirs(GetOptions& o, const QString& v)
{
    const std::optional<int> n = wgetCount(v);
    if (!n)
        return invalidNumber("cut-dirs", v);
    o.cutDirs = *n;
    return {};
}

// A span as wget reads one: a number with an optional unit s, m, h, d or w.
std::optional<double> timePeriod(const QString& v)
{
    // The result is in seconds and may be a fraction: "1.5m" becomes 1.5 * 60 = 90, and "2h"
    // becomes 7200. A number without a unit has scale 1 and is taken as seconds.
    static const QList<std::pair<QChar, double>> units = {
        {'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 604800}};
    QString text = v.trimmed().toLower();
    double scale = 1;
    for (const auto& [unit, seconds] : units)
        if (text.endsWith(unit)) {
            text.chop(1);
            scale = seconds;
        }
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    return ok && n >= 0 ? std::optional<double>(n * scale) : std::nullopt;
}

// A size as wget reads one: a number with an optional unit k, m, g or t
// (powers of 1024).
std::optional<double> byteValue(const QString& v)
{
    QString text = v.trimmed().toLower();
    double scale = 1;
    // The empty text is tested first because back() needs at least one character. It then gets no
    // unit, fails the conversion below and is refused.
    const qsizetype unit = text.isEmpty() ? -1 : QStringLiteral("kmgt").indexOf(text.back());
    if (unit >= 0) {
        text.chop(1);
        // The position in "kmgt" gives the power: "k" is at 0 and means 1024, "m" is at 1 and
        // means 1024 * 1024. So "1.5m" is 1572864 bytes. Reordering those letters would change the
        // sizes.
        scale = std::pow(1024.0, double(unit + 1));
    }
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    return ok && n >= 0 ? std::optional<double>(n * scale) : std::nullopt;
}

// A setter for a span that store keeps.
ValueSetter spanSetter(const char* option, std::function<void(GetOptions&, double)> store)
{
    // The setter lives on in the static table, long after this function has returned, so store is
    // copied into it. option is kept as a bare pointer and must point to text that lasts as long;
    // the table passes string literals.
    return [option, store](GetOptions& o, const QString& v) {
        const std::optional<double> span = timePeriod(v);
        if (!span)
            return QStringLiteral("--%1: Invalid time period %2").arg(option, quoted(v));
        store(o, *span);
        return QString();
    };
}

// The conversion to a whole number drops any fraction of a byte: "1.5k" is 1536 exactly, while
// "0.5" becomes 0.
QString setLimitRate(GetOptions& o, const QString& v)
{
    const std::optional<double> bytes = byteValue(v);
    if (!bytes)
        return QStringLiteral("--limit-rate: Invalid byte value %1").arg(quoted(v));
    o.limitRate = qint64(*bytes);
    return {};
}

// The offset takes the same units as --limit-rate, so "10k" starts at byte 10240.
QString setStartPosition(GetOptions& o, const QString& v)
{
    const std::optional<double> bytes = byteValue(v);
    if (!bytes || *bytes < 0)
        return QStringLiteral("--start-pos: Invalid byte value %1").arg(quoted(v));
    o.startPosition = qint64(*bytes);
    return {};
}

// "inf" (or 0) for no limit, else a count as wget reads counts.
QString setTries(GetOptions& o, const QString& v)
{
    // No limit is stored as 0, the same number a plain "0" gives, so code that reads tries must
    // treat 0 as endless and not as no try at all.
    if (v.trimmed().compare(QStringLiteral("inf"), Qt::CaseInsensitive) == 0) {
        o.retry.tries = 0;
        return {};
    }
    const std::optional<int> n = wgetCount(v);
    if (!n)
        return invalidNumber("tries", v);
    o.retry.tries = *n;
    return {};
}

// A comma-separated list of status codes tried again besides 504; what is not
// a number is passed over, as wget passes it over.
QString setRetryStatuses(GetOptions& o, const QString& v)
{
    // The list starts afresh with 504 on each call, so a repeated option replaces the earlier
    // statuses instead of adding to them. "503,x,504" gives 504 and 503: "x" does not convert, and
    // the second 504 is already there.
    QList<int> statuses = {504};
    for (const QString& item : v.split(QLatin1Char(','))) {
        bool ok = false;
        const int status = item.trimmed().toInt(&ok);
        if (ok && !statuses.contains(status))
            statuses.append(status);
    }
    o.retry.retryStatuses = statuses;
    return {};
}

QString setProxy(GetOptions& o, const QString& v)
{
    // The last colon is used, so colons earlier in the text stay part of the host. It must not be
    // the first character, which refuses ":8080" for want of a host.
    const qsizetype colon = v.lastIndexOf(':');
    bool ok = false;
    // The converted port is thrown away; only ok matters. Reading it as an unsigned short refuses
    // anything above 65535, so "host:70000" is an error. What is stored is the whole text, to be
    // taken apart again by its reader.
    if (colon > 0)
        v.mid(colon + 1).toUShort(&ok);
    if (!ok)
        return QStringLiteral("--proxy: Invalid proxy %1; use HOST:PORT.").arg(quoted(v));
    o.proxy = v;
    return {};
}

// A carriage return or line feed is refused because it would end the header line, and the rest of
// the value would go out as a line of its own. Accepted headers are appended in order, which makes
// the option repeatable.
QString setHeader(GetOptions& o, const QString& v)
{
    if (!v.contains(':') || v.contains('\r') || v.contains('\n'))
        return QStringLiteral("--header: Invalid header %1.").arg(quoted(v));
    o.headers.append(v);
    return {};
}

// "bar" or "dot", each optionally followed by ":style"; empty keeps the default.
QString setProgress(GetOptions& o, const QString& v)
{
    // Only the part before the first colon is checked: "dot:mega" is judged by "dot". The style
    // after it is stored unchecked along with the type.
    const QString type = v.section(':', 0, 0);
    if (!v.isEmpty() && type != "bar" && type != "dot")
        return QStringLiteral("--progress: Invalid progress type %1.").arg(quoted(v));
    o.progressType = v;
    return {};
}

// Each item between commas must be one of the modes, spelled in lower case. An empty value splits
// into one empty item and is refused. The message quotes the whole value, not just the item that
// failed.
QString setRestrictFileNames(GetOptions& o, const QString& v)
{
    static const QStringList modes = {"unix",      "vms",       "windows", "lowercase",
                                      "uppercase", "nocontrol", "ascii"};
    const QStringList given = v.split(',');
    for (const QString& mode : given) {
        if (!modes.contains(mode))
            return QStringLiteral(
                       "--restrict-file-names: Invalid restriction %1,\n"
                       "    use [unix|vms|windows],[lowercase|uppercase],[nocontrol],[ascii].")
                .arg(quoted(v));
    }
    o.restrictFileNames = v;
    return {};
}

// A value that must be one of choices, compared without case; kept as given.
ValueSetter oneOf(const QString& option, const QStringList& choices, QString GetOptions::*field)
{
    // Everything is captured by copy, as the setter outlives the arguments of this call. The value
    // is stored in the user's own case, so "GZIP" stays "GZIP" and later comparisons must ignore
    // case too.
    return [=](GetOptions& o, const QString& v) {
        if (!choices.contains(v, Qt::CaseInsensitive))
            return QStringLiteral("--%1: Invalid value %2.").arg(option, quoted(v));
        o.*field = v;
        return QString();
    };
}

// A value whose absence means something of its own (no proxy user given).
OptionRule optionalText(Group group, const QString& longName, const QString& argumentName,
                        const QString& help, std::optional<QString> GetOptions::*field)
{
    return value(group, longName, {}, argumentName, help, [field](GetOptions& o, const QString& v) {
        // Even an empty value fills the optional, so "--proxy-user=" differs from leaving the
        // option out, which keeps nullopt.
        o.*field = v;
        return QString();
    });
}

OptionRule startupOnly(OptionRule rule)
{
    // The mark has to be honoured by whoever lists or matches names: takeLongOption, helpText and
    // optionSpellings each test it. The rules wrapped this way have no help text, so dropping a
    // test would show blank descriptions.
    rule.startupOnly = true;
    return rule;
}

// A wgetrc command is "name = value"; the name must be there.
QString addExecuteCommand(GetOptions& o, const QString& v)
{
    // "robots" and "= off" are both refused, the one for its missing '=' and the other for its
    // blank name. An accepted command is only queued here; takeArguments translates and applies it
    // once the argument has been read.
    const qsizetype eq = v.indexOf('=');
    if (eq < 0 || v.left(eq).trimmed().isEmpty())
        return QStringLiteral("Invalid --execute command %1").arg(quoted(v));
    o.executeCommands.append(v);
    return {};
}

// The table is built on the first call and then kept for the life of the program, so pointers to
// its rules stay valid. Within a group, the order of the rules is the order of the help lines. A
// rule may stand anywhere in the table, as the help selects by group.
const std::vector<OptionRule>& optionRules()
{
    using G = Group;
    // The table is kept as written: past a certain length clang-format gives
    // up laying it out one rule under another.
    // clang-format off
    static const std::vector<OptionRule> rules = {
        command(G::Startup, "version", "V", "print the version and features, and exit",
                &GetOptions::showVersion),
        command(G::Startup, "help", "h", "print this help and exit", &GetOptions::showHelp),
        value(G::Startup, "execute", "e", "COMMAND", "run a wgetrc command such as 'robots = off'",
              addExecuteCommand),

        text(G::Logging, "output-file", "o", "FILE", "write messages to FILE",
             &GetOptions::outputFile),
        text(G::Logging, "append-output", "a", "FILE", "append messages to FILE",
             &GetOptions::appendOutput),
        onOff(G::Logging, "debug", "d", "print debugging information", &GetOptions::debug),
        onOff(G::Logging, "quiet", "q", "print nothing but errors", &GetOptions::quiet),
        [] {
            // The only switch here with a short form for each direction: "-v" comes from shortName
            // and "-nv" from offShortName. With offHelp filled, helpLines prints a second line,
            // for --no-verbose.
            OptionRule r = onOff(G::Logging, "verbose", "v", "report everything (the default)",
                                 &GetOptions::verbose);
            r.offShortName = "nv";
            r.offHelp = "report less, but not nothing";
            return r;
        }(),
        text(G::Logging, "input-file", "i", "FILE", "read addresses from FILE ('-': stdin)",
             &GetOptions::inputFile),
        text(G::Logging, "base", "B", "URL", "resolve relative addresses of -i against URL",
             &GetOptions::base),
        text(G::Logging, "config", {}, "FILE", "read settings from FILE", &GetOptions::configFile),
        onOff(G::Logging, "no-config", {}, "read no settings file", &GetOptions::noConfig),

        onOff(G::Download, "no-clobber", "nc", "keep existing files, do not fetch them again",
              &GetOptions::noClobber),
        onOff(G::Download, "continue", "c", "continue a partially downloaded file",
              &GetOptions::continuePartial),
        text(G::Download, "output-document", "O", "FILE", "save the download as FILE ('-': stdout)",
             &GetOptions::outputDocument),
        value(G::Download, "progress", {}, "TYPE", "draw progress as TYPE: bar or dot",
              setProgress),
        onOff(G::Download, "show-progress", {}, "draw the progress bar at any verbosity",
              &GetOptions::showProgress),
        onOff(G::Download, "server-response", "S", "print the server's response headers",
              &GetOptions::serverResponse),
        text(G::Download, "user", {}, "USER", "user name for servers that ask", &GetOptions::user),
        text(G::Download, "password", {}, "PASS", "password for servers that ask",
             &GetOptions::password),
        onOff(G::Download, "ask-password", {}, "ask for the password on the terminal",
              &GetOptions::askPassword),
        value(G::Download, "restrict-file-names", {}, "MODES",
              "keep file names to what MODES allow", setRestrictFileNames),
        value(G::Download, "jobs", "j", "N", "run N transfers at once (default 1)", setJobs),
        value(G::Download, "split", "s", "N",
              "fetch a file over N connections, within the cap below", setSplit),
        value(G::Download, "max-connection-per-server", {}, "N",
              "cap -s at N for one server (1-16, default 1)", setMaxConnectionPerServer),
        value(G::Download, "min-split-size", {}, "SIZE",
              "split no range below SIZE (1M-1024M, K or M; default 4M)", setMinSplitSize),
        value(G::Download, "tries", "t", "NUMBER",
              "try each address NUMBER times (0 or inf: no limit; default 20)", setTries),
        onOff(G::Download, "retry-connrefused", "try again when the connection is refused",
              [](GetOptions& o, bool on) { o.retry.retryConnectionRefused = on; }),
        value(G::Download, "retry-on-http-error", {}, "ERRORS",
              "try again on these comma-separated statuses too", setRetryStatuses),
        value(G::Download, "waitretry", {}, "SECONDS",
              "wait up to SECONDS between tries (default 10)",
              spanSetter("waitretry", [](GetOptions& o, double s) { o.retry.waitRetry = s; })),
        value(G::Download, "wait", "w", "SECONDS", "wait SECONDS between retrievals",
              spanSetter("wait", [](GetOptions& o, double s) { o.retry.wait = s; })),
        onOff(G::Download, "random-wait", "wait 0.5 to 1.5 times the -w wait",
              [](GetOptions& o, bool on) { o.retry.randomWait = on; }),
        value(G::Download, "timeout", "T", "SECONDS", "set the DNS, connect and read time-outs",
              spanSetter("timeout",
                         [](GetOptions& o, double s) {
                             // Sets the three separate limits and also timeout itself, which
                             // connectPhaseSeconds takes as one limit for finding the host and
                             // connecting together.
                             o.dnsTimeout = o.connectTimeout = o.readTimeout = o.timeout = s;
                         })),
        value(G::Download, "dns-timeout", {}, "SECONDS", "give up finding a host after SECONDS",
              spanSetter("dns-timeout",
                         [](GetOptions& o, double s) {
                             // A limit for one step ends the joint one: -1 makes
                             // connectPhaseSeconds add the two separate limits instead.
                             // --read-timeout leaves timeout alone, because reading is not part of
                             // that sum.
                             o.dnsTimeout = s;
                             o.timeout = -1;
                         })),
        value(G::Download, "connect-timeout", {}, "SECONDS", "give up connecting after SECONDS",
              spanSetter("connect-timeout",
                         [](GetOptions& o, double s) {
                             o.connectTimeout = s;
                             o.timeout = -1;
                         })),
        value(G::Download, "read-timeout", {}, "SECONDS",
              "give up after SECONDS without data (default 900)",
              spanSetter("read-timeout", [](GetOptions& o, double s) { o.readTimeout = s; })),
        onOff(G::Download, "timestamping", "N", "fetch only files newer than the local ones",
              &GetOptions::timestamping),
        offOn(G::Download, "if-modified-since", {},
              "-N: send no If-Modified-Since; compare the answer's date and length",
              &GetOptions::ifModifiedSince),
        offOn(G::Download, "use-server-timestamps", {},
              "keep the local time instead of the server's", &GetOptions::useServerTimestamps),
        onOff(G::Download, "spider", {}, "ask whether files are there; save nothing",
              &GetOptions::spider),
        offOn(G::Download, "passive-ftp", {}, "make FTP data connections in active mode",
              &GetOptions::passiveFtp),
        text(G::Download, "ftp-user", {}, "USER", "user name for FTP servers",
             &GetOptions::ftpUser),
        text(G::Download, "ftp-password", {}, "PASS", "password for FTP servers",
             &GetOptions::ftpPassword),
        onOff(G::Download, "xattr", {}, "record the origin address in the file's attributes",
              &GetOptions::xattr),
        value(G::Download, "max-redirect", {}, "NUMBER",
              "follow at most NUMBER redirects (default 20)",
              [](GetOptions& o, const QString& v) {
                  // Reads the number as --tries and --cut-dirs do, so "5x" counts as 5 and "-1" is
                  // refused.
                  const std::optional<int> n = wgetCount(v);
                  if (!n)
                      return invalidNumber("max-redirect", v);
                  o.maxRedirect = *n;
                  return QString();
              }),
        value(G::Download, "limit-rate", {}, "RATE", "receive at most RATE bytes a second (k, m)",
              setLimitRate),
        value(G::Download, "start-pos", {}, "OFFSET", "start downloading at byte OFFSET (k, m)",
              setStartPosition),
        value(G::Download, "proxy", {}, "HOST:PORT", "go through this HTTP proxy", setProxy),

        offOn(G::Directories, "directories", "nd", "save every file in one folder",
              &GetOptions::createDirectories),
        onOff(G::Directories, "force-directories", "x", "create the address's folders",
              &GetOptions::forceDirectories),
        offOn(G::Directories, "host-directories", "nH", "create no folder named after the host",
              &GetOptions::createHostDirectories),
        onOff(G::Directories, "protocol-directories", {}, "begin folders with the protocol name",
              &GetOptions::protocolDirectories),
        text(G::Directories, "directory-prefix", "P", "DIR", "save files in DIR (default: here)",
             &GetOptions::directory),
        value(G::Directories, "cut-dirs", {}, "NUMBER", "drop NUMBER leading address folders",
              setCutDirs),

        text(G::Http, "default-page", {}, "NAME", "name for addresses ending in '/'",
             &GetOptions::defaultPage),
        onOff(G::Http, "adjust-extension", "E", "add .html or .css to such documents",
              &GetOptions::adjustExtension),
        value(G::Http, "header", {}, "STRING", "add the header line STRING (repeatable)",
              setHeader),
        markedText(G::Http, "user-agent", "U", "AGENT", "identify as AGENT", &GetOptions::userAgent,
                   &GetOptions::userAgentSet),
        markedText(G::Http, "post-data", {}, "STRING", "send STRING with a POST request",
                   &GetOptions::postData, &GetOptions::postDataSet),
        text(G::Http, "post-file", {}, "FILE", "send the contents of FILE with a POST request",
             &GetOptions::postFile),
        value(G::Http, "method", {}, "METHOD", "use METHOD as the request method",
              [](GetOptions& o, const QString& v) {
                  // Upper-cased here, so "put" and "PUT" are the same to the code that reads it.
                  o.method = v.toUpper();
                  return QString();
              }),
        markedText(G::Http, "body-data", {}, "STRING", "send STRING as the body of --method",
                   &GetOptions::bodyData, &GetOptions::bodyDataSet),
        text(G::Http, "body-file", {}, "FILE", "send FILE as the body of --method",
             &GetOptions::bodyFile),
        onOff(G::Http, "content-disposition", {}, "name files as Content-Disposition says",
              &GetOptions::contentDisposition),
        onOff(G::Http, "trust-server-names", {}, "name files after the last redirection",
              &GetOptions::trustServerNames),
        text(G::Http, "referer", {}, "URL", "send 'Referer: URL' with each request",
             &GetOptions::referer),
        onOff(G::Http, "save-headers", {}, "save the response head before the body",
              &GetOptions::saveHeaders),
        onOff(G::Http, "content-on-error", {}, "save the body of an error answer too",
              &GetOptions::contentOnError),
        text(G::Http, "http-user", {}, "USER", "user name for HTTP servers that ask",
             &GetOptions::httpUser),
        text(G::Http, "http-password", {}, "PASS", "password for HTTP servers that ask",
             &GetOptions::httpPassword),
        onOff(G::Http, "auth-no-challenge", {}, "send Basic credentials without being asked",
              &GetOptions::authNoChallenge),
        offOn(G::Http, "netrc", {}, "read no credentials from ~/.netrc", &GetOptions::netrc),
        value(G::Http, "compression", {}, "TYPE", "ask for compressed bodies: auto, gzip or none",
              oneOf("compression", {"auto", "gzip", "none"}, &GetOptions::compression)),
        offOn(G::Http, "cookies", {}, "neither send nor keep cookies", &GetOptions::cookies),
        text(G::Http, "load-cookies", {}, "FILE", "send the cookies in FILE",
             &GetOptions::loadCookies),
        text(G::Http, "save-cookies", {}, "FILE", "write the cookies to FILE at the end",
             &GetOptions::saveCookies),
        onOff(G::Http, "keep-session-cookies", {}, "save session cookies too",
              &GetOptions::keepSessionCookies),

        offOn(G::Https, "check-certificate", {}, "do not verify the server's certificate",
              &GetOptions::checkCertificate),
        text(G::Https, "ca-certificate", {}, "FILE", "trust the authorities in FILE",
             &GetOptions::caCertificate),
        text(G::Https, "ca-directory", {}, "DIR", "trust the hashed authorities in DIR",
             &GetOptions::caDirectory),
        text(G::Https, "certificate", {}, "FILE", "present the client certificate in FILE",
             &GetOptions::certificate),
        value(G::Https, "certificate-type", {}, "TYPE", "client certificate type: PEM or DER",
              oneOf("certificate-type", {"PEM", "DER", "ASN1"}, &GetOptions::certificateType)),
        text(G::Https, "private-key", {}, "FILE", "read the client certificate's key from FILE",
             &GetOptions::privateKey),
        value(G::Https, "private-key-type", {}, "TYPE", "private key type: PEM or DER",
              oneOf("private-key-type", {"PEM", "DER", "ASN1"}, &GetOptions::privateKeyType)),
        text(G::Https, "pinnedpubkey", {}, "FILE/HASHES",
             "accept only this server key (file, or sha256// hashes)",
             &GetOptions::pinnedPublicKey),
        text(G::Https, "crl-file", {}, "FILE", "check certificates against the CRLs in FILE",
             &GetOptions::crlFile),
        value(G::Https, "secure-protocol", {}, "PR",
              "the lowest protocol (TLSv1_2, TLSv1_3...), PFS or auto",
              oneOf("secure-protocol",
                    {"auto", "SSLv2", "SSLv3", "TLSv1", "TLSv1_1", "TLSv1_2", "TLSv1_3", "PFS"},
                    &GetOptions::secureProtocol)),
        onOff(G::Https, "https-only", {}, "follow only HTTPS links when recursing",
              &GetOptions::httpsOnly),
        offOn(G::Https, "hsts", {}, "neither apply nor keep HSTS policies", &GetOptions::hsts),
        text(G::Https, "hsts-file", {}, "FILE", "keep HSTS policies in FILE (~/.wget-hsts)",
             &GetOptions::hstsFile),
        onOff(G::Download, "no-proxy", {}, "connect directly, whatever the proxy variables say",
              &GetOptions::noProxy),
        optionalText(G::Download, "proxy-user", "USER", "user name for the proxy",
                     &GetOptions::proxyUser),
        optionalText(G::Download, "proxy-password", "PASS", "password for the proxy",
                     &GetOptions::proxyPassword),
        startupOnly(optionalText(G::Download, "http-proxy", "URL", {}, &GetOptions::httpProxy)),
        startupOnly(optionalText(G::Download, "https-proxy", "URL", {}, &GetOptions::httpsProxy)),
        startupOnly(optionalText(G::Download, "ftp-proxy", "URL", {}, &GetOptions::ftpProxy)),
        startupOnly(
            optionalText(G::Download, "no-proxy-domains", "LIST", {}, &GetOptions::noProxyDomains)),
        offOn(G::Download, "iri", {}, "send addresses as their bytes are given", &GetOptions::iri),
        optionalText(G::Download, "local-encoding", "ENC",
                     "take addresses and write file names in ENC", &GetOptions::localEncoding),
        optionalText(G::Download, "remote-encoding", "ENC", "take the server's names to be in ENC",
                     &GetOptions::remoteEncoding),
    };
    // clang-format on
    return rules;
}

// One long spelling a rule answers to: "--quiet" or "--no-quiet".
struct LongSpelling {
    // Stored without the leading dashes. rule points into the static table, so a spelling can be
    // copied or dropped freely without affecting the rule.
    QString name;
    const OptionRule* rule;
    bool off;
};

std::vector<LongSpelling> longSpellings()
{
    std::vector<LongSpelling> spellings;
    for (const OptionRule& r : optionRules())
        spellings.push_back({r.longName, &r, false});
    // A second pass, so that the off forms follow all the plain names; the list of possibilities
    // for an ambiguous option is printed in this order. Only switches get an off form, hence no
    // "--no-help".
    for (const OptionRule& r : optionRules())
        if (r.kind == ArgumentKind::Switch)
            spellings.push_back({"no-" + r.longName, &r, true});
    return spellings;
}

// A rule reached by a short form, and whether that form turns the switch off.
struct ShortMatch {
    const OptionRule* rule = nullptr;
    bool off = false;
};

// The name comes without its dash: "q", or two letters such as "nv". rule is null when nothing
// matches, and callers must check that before using it. A match through offShortName reports off
// as true, so the caller passes false to the setter.
ShortMatch findShort(const QString& name)
{
    for (const OptionRule& r : optionRules()) {
        if (r.shortName == name)
            return {&r, false};
        if (r.offShortName == name)
            return {&r, true};
    }
    return {};
}

// Hands a value to its rule; a rejected value is an error on its own line.
QString applyValue(const OptionRule& rule, GetOptions& o, const QString& v)
{
    // For Value rules only, as setValue is empty in the others.
    const QString message = rule.setValue(o, v);
    return message.isEmpty() ? QString() : valueError(message);
}

// Reads "--name", "--name=value" or "--name value" at arguments[i]; advances
// i past a value taken from the next argument.
QString takeLongOption(const QStringList& arguments, qsizetype& i, GetOptions& o)
{
    const QString arg = arguments[i];
    const QString body = arg.mid(2);
    // The first '=' ends the name, so a value may contain more of them: "--header=X: a=b" gives
    // the name "header" and the value "X: a=b".
    const qsizetype eq = body.indexOf('=');
    const QString name = eq < 0 ? body : body.left(eq);
    // Optional, because "--quiet" and "--quiet=" differ: the first has no value and turns the
    // switch on, while the second has an empty one and fails as a boolean.
    std::optional<QString> given;
    if (eq >= 0)
        given = body.mid(eq + 1);

    // An exact name wins; otherwise a prefix of exactly one name.
    const std::vector<LongSpelling> spellings = longSpellings();
    // These pointers lead into the local spellings vector, which is const and so never moves its
    // elements while they are in use.
    std::vector<const LongSpelling*> matches;
    for (const LongSpelling& s : spellings) {
        // The exact match replaces whatever was gathered so far. For "--wait" the table yields
        // "waitretry" first, which also starts with "wait"; without this step the option would be
        // reported as ambiguous.
        if (s.name == name) {
            matches = {&s};
            break;
        }
        // Startup-only names are passed over here but not in the exact test above. So "--http-p"
        // means --http-password alone, though "http-proxy" begins the same way, while
        // "--http-proxy" in full still works.
        if (s.name.startsWith(name) && !s.rule->startupOnly)
            matches.push_back(&s);
    }
    if (matches.empty())
        return usageError(QStringLiteral("unrecognized option '%1'").arg(arg));
    if (matches.size() > 1) {
        QString message = QStringLiteral("option '%1' is ambiguous; possibilities:").arg(arg);
        for (const LongSpelling* s : matches)
            message += QStringLiteral(" '--%1'").arg(s->name);
        return usageError(message);
    }

    const LongSpelling& found = *matches.front();
    const OptionRule& rule = *found.rule;
    if (rule.kind == ArgumentKind::Value) {
        if (!given) {
            if (i + 1 >= arguments.size())
                return usageError(
                    QStringLiteral("option '--%1' requires an argument").arg(found.name));
            // The next argument is taken whatever it looks like, even with a leading dash, so
            // "--output-document -" works. Advancing i keeps the caller's loop from reading it
            // again as an option or an address.
            given = arguments[++i];
        }
        return applyValue(rule, o, *given);
    }
    // "--help=on" and "--no-quiet=off" are both refused: a command has no state to set, and an off
    // form has already said which one it wants.
    if (given && (rule.kind == ArgumentKind::None || found.off))
        return usageError(
            QStringLiteral("option '--%1' doesn't allow an argument").arg(found.name));
    // The spelling sets the default and an explicit value replaces it, so "--quiet" gives true,
    // "--no-quiet" false and "--quiet=off" false.
    bool on = !found.off;
    if (given) {
        const std::optional<bool> parsed = parseBoolean(*given);
        if (!parsed)
            return valueError(QStringLiteral("--%1: Invalid boolean %2; use `on' or `off'.")
                                  .arg(rule.longName, quoted(*given)));
        on = *parsed;
    }
    rule.setSwitch(o, on);
    return {};
}

// Reads a bundle of short options at arguments[i] ("-qc", "-qO-", "-O file",
// "-nvc"); advances i past a value taken from the next argument.
QString takeShortOptions(const QStringList& arguments, qsizetype& i, GetOptions& o)
{
    const QString arg = arguments[i];
    // Starts after the dash and handles one letter per turn. Only switches and commands let the
    // loop go on; a letter that takes a value, or an 'n', uses up the rest of the bundle and
    // returns.
    for (qsizetype j = 1; j < arg.size(); ++j) {
        const QChar letter = arg.at(j);
        // -n takes letters of its own, each naming a two-letter form: -nv, -nc, -nH, -nd.
        const bool nForms = letter == 'n';
        const ShortMatch match = nForms ? ShortMatch{} : findShort(QString(letter));
        if (!nForms && !match.rule)
            return usageError(QStringLiteral("invalid option -- '%1'").arg(letter));
        // Everything that takes no value is applied at once, so in "-qc" both switches are set in
        // turn. match.rule is known to be set here because the test above has returned otherwise.
        if (!nForms && match.rule->kind != ArgumentKind::Value) {
            match.rule->setSwitch(o, !match.off);
            continue;
        }
        // The value is the rest of the bundle, or else the next argument.
        QString given = arg.mid(j + 1);
        // "-qO-" leaves "-" as the value of O; "-O file" leaves nothing, so the next argument is
        // used and i moves past it. The same holds for 'n': "-n vc" is read like "-nvc".
        if (given.isEmpty()) {
            if (i + 1 >= arguments.size())
                return usageError(
                    QStringLiteral("option requires an argument -- '%1'").arg(letter));
            given = arguments[++i];
        }
        if (!nForms)
            return applyValue(*match.rule, o, given);
        // Each character is looked up as a form of its own: "-nvc" sets verbose to false through
        // "nv" and noClobber to true through "nc".
        for (const QChar c : given) {
            const ShortMatch form = findShort(QStringLiteral("n") + c);
            // takeArguments recognises this failure by the words of its message to choose the exit
            // status, so the text here and the text searched for there must change together.
            if (!form.rule || form.rule->kind != ArgumentKind::Switch)
                return usageError(QStringLiteral("illegal option -- `-n%1'").arg(c));
            form.rule->setSwitch(o, !form.off);
        }
        // The loop above has used up all the remaining letters, so the outer loop must not go over
        // them again as plain options.
        return {};
    }
    return {};
}

// The headings of --help, in the order they are printed.
struct GroupHeading {
    Group group;
    const char* title;
};
// helpText prints only the groups named here. A new Group without an entry would leave its options
// out of --help without any error.
constexpr GroupHeading groupHeadings[] = {
    {Group::Startup, "Startup:"},   {Group::Logging, "Logging and input file:"},
    {Group::Download, "Download:"}, {Group::Directories, "Directories:"},
    {Group::Http, "HTTP options:"}, {Group::Https, "HTTPS (SSL/TLS) options:"},
};

// One --help line: "  -nv, --no-verbose   description", columns as wget aligns them.
QString helpLine(const QString& shortForm, const QString& longForm, const QString& help)
{
    const QString shortColumn = shortForm.isEmpty() ? QString() : '-' + shortForm + ',';
    // A long form that fills its column still keeps two blanks before the text.
    const QString longColumn = longForm.size() < 27 ? longForm.leftJustified(27) : longForm + ' ';
    // The short column is 4 wide, enough for "-nv,", and the text starts after 35 characters: 2 +
    // 4 + 1 + 27 + 1. A longer form such as "--max-connection-per-server=N", 29 characters, pushes
    // its own text to the right.
    return QStringLiteral("  %1 %2 %3\n").arg(shortColumn.leftJustified(4), longColumn, help);
}

QString helpLines(const OptionRule& r)
{
    // A switch that is on by default shows just its off form, so "--no-cookies" is listed and
    // "--cookies" is not, though both are accepted.
    const QString off = "--no-" + r.longName;
    if (r.helpShowsOff)
        return helpLine(r.offShortName, off, r.help);
    QString longForm = "--" + r.longName;
    if (r.kind == ArgumentKind::Value)
        longForm += '=' + r.argumentName;
    QString lines = helpLine(r.shortName, longForm, r.help);
    if (!r.offHelp.isEmpty())
        lines += helpLine(r.offShortName, off, r.offHelp);
    return lines;
}

} // namespace

namespace
{

// Takes arguments into o; -e commands are taken where they stand when
// translate is given. The error of the first argument that cannot be taken.
ParsedCommandLine takeArguments(const QStringList& arguments, GetOptions& o,
                                const CommandTranslator& translate)
{
    // Once set, it stays set for this call: every later argument is an address, even one that
    // starts with a dash.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Remembered before the option is read, so that the loop below handles just the commands
        // this argument added and not those already applied.
        const qsizetype commandsBefore = o.executeCommands.size();
        QString error;
        // Addresses and options may be mixed in any order. A lone "-" and an empty argument are
        // shorter than two characters and count as addresses too.
        if (optionsEnded || arg.size() < 2 || !arg.startsWith('-'))
            o.urls.append(arg);
        else if (arg == "--")
            optionsEnded = true;
        else if (arg.startsWith("--"))
            error = takeLongOption(arguments, i, o);
        else
            error = takeShortOptions(arguments, i, o);
        if (!error.isEmpty()) {
            // wget ends with 1, not 2, for an unknown "-n" form.
            const bool nForm = error.contains(QStringLiteral(": illegal option -- `-n"));
            // The first error ends the reading, and no options are returned with it, so values
            // already written into o do not reach the caller as a result.
            return {std::nullopt, error, nForm ? ExitStatus::Generic : ExitStatus::BadOptions};
        }
        // A value-taking option ends a bundle, so an -e is the last thing
        // this argument held: its options come next.
        for (qsizetype k = commandsBefore; translate && k < o.executeCommands.size(); ++k) {
            // Translating at this point keeps the order of the command line: an option after -e
            // can still override what the command set, and the command overrides the options
            // before it.
            const StartupOptions command = translate(o.executeCommands[k]);
            if (!command.error.isEmpty())
                return {std::nullopt, command.error, command.status};
            // The command's arguments go through the same parser into the same o, so they obey the
            // same checks. The empty translator means the inner call only queues the commands it
            // meets and does not translate them.
            const ParsedCommandLine taken = takeArguments(command.arguments, o, {});
            if (!taken.error.isEmpty())
                return taken;
        }
    }
    return {o, {}};
}

} // namespace

// The options start from their defaults and are returned only if every argument was accepted. On
// failure the result carries the message, ready to print with its newline, and the status to exit
// with.
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const CommandTranslator& translateCommand)
{
    GetOptions o;
    const ParsedCommandLine taken = takeArguments(arguments, o, translateCommand);
    if (!taken.error.isEmpty())
        return taken;
    // Tested before the addresses, so a bare "--help" succeeds without one. Errors still come
    // first: "--help --jobs=0" fails on the bad number.
    if (o.showHelp || o.showVersion)
        return {o, {}};
    // A file given with -i can supply the addresses, so either source is enough. This usage error
    // ends with 1 and not with the 2 of the other usage errors.
    if (o.urls.isEmpty() && o.inputFile.isEmpty())
        return {std::nullopt, usageError(QStringLiteral("missing URL")), ExitStatus::Generic};
    return {o, {}};
}

// The smaller of the two settings wins: a split of 8 under a cap of 4 gives 4 connections, and
// under the default cap of 1 a larger split has no effect.
int connectionsPerFile(const GetOptions& options)
{
    return qMin(options.split, options.maxConnectionPerServer);
}

// "-T 10" allows 10 seconds for the whole phase. "-T 10 --dns-timeout=5" sets timeout to -1 and
// gives 5 + 10 = 15, while the same options in reverse order give 10 again, because -T overwrites
// both parts.
double connectPhaseSeconds(const GetOptions& options)
{
    return options.timeout >= 0 ? options.timeout : options.dnsTimeout + options.connectTimeout;
}

QString versionText()
{
    return versionTextFor(platform::libraryFeatures());
}

QString helpText()
{
    QString text = QStringLiteral("%1 0.1.0, downloads files over HTTP, HTTPS, FTP and file "
                                  "addresses.\n"
                                  "Usage: %1 [OPTION]... [URL]...\n"
                                  "\n"
                                  "Mandatory arguments to long options are mandatory for short "
                                  "options too.\n")
                       .arg(programName);
    // For each heading the whole table is walked again, so an option is found wherever its rule
    // stands. Startup-only rules are left out, as they carry no description.
    for (const GroupHeading& heading : groupHeadings) {
        text += '\n' + QString::fromLatin1(heading.title) + '\n';
        for (const OptionRule& r : optionRules())
            if (r.group == heading.group && !r.startupOnly)
                text += helpLines(r);
    }
    text += QStringLiteral(
        "\n"
        "Exit status: 0 success, 1 generic error, 2 bad options, 3 file input/output\n"
        "error, 4 network failure, 5 certificate verification failure, 6 authentication\n"
        "failure, 8 the server answered with an error, 130 interrupted.\n");
    return text;
}

// Gives the spellings with their dashes, long ones first. Both directions of a switch are listed,
// including the plain forms that --help leaves out.
QStringList optionSpellings()
{
    QStringList spellings;
    for (const LongSpelling& s : longSpellings())
        if (!s.rule->startupOnly)
            spellings.append("--" + s.name);
    // No startup-only test is needed in this loop: those rules are made by optionalText, which
    // gives them no short form.
    for (const OptionRule& r : optionRules()) {
        if (!r.shortName.isEmpty())
            spellings.append('-' + r.shortName);
        if (!r.offShortName.isEmpty())
            spellings.append('-' + r.offShortName);
    }
    return spellings;
}

} // namespace korva::cli
