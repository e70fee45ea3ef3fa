// The folders -x makes below the download folder.
#include "outputfolder.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

// Runs a table of addresses and option sets through outputFolder and compares the relative folder
// each one gives. Whatever follows the last slash is not a folder, so /a/b/ and /a/b/f.txt both
// end in a/b.
TEST(OutputFolder, MirrorsTheAddressAsWgetDoes)
{
    struct Case {
        const char* address;
        FolderOptions options;
        const char* folder;
    };
    // The base set that other rows vary. With the third field false the host is left out, and with
    // the fourth true the scheme comes first. The last field cuts leading path folders: 1 turns
    // a/b into b, while 9 removes both and still keeps the host.
    const FolderOptions x{true, true, true, false, 0};
    // clang-format off
    const Case cases[] = {
        {"http://h/a/b/f.txt",        {},                          ""},
        {"http://h/a/b/f.txt",        x,                           "h/a/b"},
        {"http://h:8080/a/f.txt",     x,                           "h:8080/a"},
        {"http://h:80/f.txt",         x,                           "h:80"},
        {"http://h/a/b/",             x,                           "h/a/b"},
        {"http://h/a/b/f.txt",        {true, true, false, false, 1}, "b"},
        {"http://h/a/b/f.txt",        {true, true, true, false, 9},  "h"},
        {"ftp://h/a/f.txt",           {true, true, true, true, 0},   "ftp/h/a"},
        {"http://h/a/f.txt",          {true, false, true, false, 0}, ""},
        {"http://h/a/../../f.txt",    x,                           "h"},
        {"http://h/a%20b/f.txt",      x,                           "h/a b"},
        {"http://u:p@h/a/f.txt",      x,                           "h/a"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(outputFolder(QString::fromUtf8(c.address), c.options).toStdString(), c.folder);
    }
}

} // namespace
} // namespace korva::cli
