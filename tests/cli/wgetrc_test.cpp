// wgetrc commands as the options they stand for.
#include "wgetrc.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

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
        {"http_user = ann",           "--user=ann"},
        {"robots = off",              ""},
        {"passive_ftp = on",          ""},
        {"bogus = 1",                 nullptr},
        {"quiet",                     nullptr}, // no "="
        {"= on",                      nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::optional<QString> option = commandOption(QString::fromUtf8(c.command));
        EXPECT_EQ(option.has_value(), c.option != nullptr);
        EXPECT_EQ(option.value_or(QString()).toStdString(), c.option ? c.option : "");
    }
}

} // namespace
} // namespace korva::cli
