// The addresses korvalink-get refuses before starting, with wget's words and
// its status 1.
#include "addresscheck.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

TEST(AddressCheck, RefusesWhatWgetRefusesBeforeStarting)
{
    struct Case {
        const char* address;
        const char* problem; // nullptr: downloaded
    };
    // clang-format off
    const Case cases[] = {
        {"/foo/bar",                 "Scheme missing."},
        {":80",                      "Scheme missing."},
        {"http:///foo",              "Invalid host name."},
        {"ftp://",                   "Invalid host name."},
        {"http://user:pw@/x",        "Invalid host name."},
        {"http://host:99999/",       "Bad port number."},
        {"http://[::1]:99999/",      "Bad port number."},
        {"https://host:x/",          "Bad port number."},
        {"HTTPS://host:99999/",      "Bad port number."}, // schemes in any case
        {"FtP:///x",                 "Invalid host name."},
        {"http://host:/",            nullptr}, // an empty port is the scheme's
        {"http://host:0/",           nullptr}, // wget tries it
        {"http://[::1]/a?b=c:d#e",   nullptr},
        {"example.com/file",         nullptr}, // completed with http://
        {"file:///tmp/x",            nullptr}, // no host needed
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<QString> problem = addressProblem(QString::fromUtf8(c.address));
        EXPECT_EQ(problem.value_or(QString()).toStdString(), c.problem ? c.problem : "");
    }
}

// The hosts that no name service can know, which wget reports unresolved.
TEST(AddressCheck, HostsThatCannotResolve)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"http://bad host/x.bin",     "bad host"},
        {"http://bad%20host/x.bin",   "bad host"},
        {"https://u:p@a%1Bb:8080/",   "a\x1b" "b"},
        {"ftp://a<b/f",               "a<b"},
        {"http://example.com/a b",    nullptr}, // the blank is the path's
        {"http://b%C3%BCcher.de/",    nullptr},
        {"http://[::1 ]/",            nullptr}, // a literal, not a name
        {"file:///a b",               nullptr},
        {"bad host/x",                nullptr},
    };
    // clang-format on
    for (const auto& [address, host] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(unresolvableHost(QString::fromUtf8(address)).value_or(QString()).toStdString(),
                  host ? host : "");
    }
}

} // namespace
} // namespace korva::cli
