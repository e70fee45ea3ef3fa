// wgetrc commands as the options they stand for.
#include "getoptions.h"
#include "wgetrc.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

// Each command is run through commandOption, whose result has three outcomes: an option with its
// value, an empty string for a command taken without effect, and no value for one that is unknown
// or malformed. Names match whatever their case, dashes or underscores, and the spaces round "="
// go, while those inside a value stay, as in "a.org, b.org". A switch may be turned round on the
// way: "use_proxy = off" becomes "--no-proxy=on".
TEST(Wgetrc, CommandsStandForTheirOptions)
{
    struct Case {
        const char* command;
        const char* option; // "" taken without effect; nullptr unknown
    };
    // clang-format off
    const Case cases[] = {
        {"dir_prefix = downloads",    "--directory-prefix=downloads"},
        {"User-Agent=Agent 1.0",      "--user-agent=Agent 1.0"},
        {"continue = on",             "--continue=on"},
        {"add_hostdir = off",         "--host-directories=off"},
        {"content_disposition = on",  "--content-disposition=on"},
        {"http_user = ann",           "--http-user=ann"},
        {"http_passwd = pw",          "--http-password=pw"},
        {"robots = off",              ""},
        {"use_proxy = off",           "--no-proxy=on"},
        {"use_proxy = yes",           "--no-proxy=off"},
        {"no_proxy = a.org, b.org",   "--no-proxy-domains=a.org, b.org"},
        {"https_proxy = h:3128",      "--https-proxy=h:3128"},
        {"proxy_passwd = pw",         "--proxy-password=pw"},
        {"ca_certificate = ca.pem",   "--ca-certificate=ca.pem"},
        {"passive_ftp = on",          "--passive-ftp=on"},
        {"split = 8",                 "--split=8"},
        {"min_split_size = 8M",       "--min-split-size=8M"},
        {"bogus = 1",                 nullptr},
        {"quiet",                     nullptr}, // no "="
        {"= on",                      nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::optional<QString> option = commandOption(QString::fromUtf8(c.command));
        // This check tells "robots = off" from "bogus = 1": the next one turns a missing value
        // into an empty string, so both would pass there.
        EXPECT_EQ(option.has_value(), c.option != nullptr);
        // A null option must not reach the comparison with a std::string, which would read through
        // the pointer.
        EXPECT_EQ(option.value_or(QString()).toStdString(), c.option ? c.option : "");
    }
}

// A startup file line whose value its option refuses is named by the command
// and the line, as wget names it.
TEST(Wgetrc, BadValueInAStartupFileNamesTheLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rc");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# comment\ncontinue = on\nQuiet = maybe\n");
    // Closing flushes the text to disk before the file is read by its path.
    file.close();
    const StartupOptions read = readStartupFiles(false, path);
    EXPECT_EQ(read.status, ExitStatus::BadOptions);
    EXPECT_EQ(read.error.toStdString(),
              "korvalink-get: quiet: Invalid boolean \u2018maybe\u2019; use `on' or `off'.\n"
              "korvalink-get: Error in " +
                  path.toStdString() + " at line 3.\n");
}

// An -e command is taken where it stands: what comes after it wins.
TEST(Wgetrc, ExecutedCommandsTakeTheirPlaceAmongTheOptions)
{
    struct Case {
        // "u" is the plain argument after the options. In "-qe" the q is applied first and the e
        // takes the next argument, so "quiet=off" wins; "--execute=quiet=on" is split at its first
        // "=" only.
        QStringList arguments;
        bool quiet;
    };
    // clang-format off
    const Case cases[] = {
        {{"-q", "-e", "quiet = off", "u"},  false},
        {{"-e", "quiet = off", "-q", "u"},  true},
        {{"-qe", "quiet=off", "u"},         false},
        {{"--execute=quiet=on", "u"},       true},
    };
    // clang-format on
    const CommandTranslator translate = [](const QString& c) { return executeCommands({c}); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The parser hands the text of an -e to translate, which runs it as a list of one command.
        const ParsedCommandLine parsed = parseCommandLine(c.arguments, translate);
        // Parsed options are absent after an error, so the test must stop here before they are
        // dereferenced.
        ASSERT_TRUE(parsed.options);
        EXPECT_EQ(parsed.options->quiet, c.quiet);
    }
    // An unknown command ends the whole parse: no options come back, only the status.
    const ParsedCommandLine unknown = parseCommandLine({"-e", "bogus = 1", "u"}, translate);
    EXPECT_FALSE(unknown.options);
    EXPECT_EQ(unknown.status, ExitStatus::BadOptions);
}

} // namespace
} // namespace korva::cli
