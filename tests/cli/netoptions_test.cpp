// The network settings of a korvalink-get run: what the session's options set
// over what the run shares, and what a refused FTP try changes for the tries
// and addresses after it.
#include "netoptions.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

TEST(NetOptions, SessionOptionsSetTheirPartAndLeaveTheRunsAlone)
{
    struct Case {
        const char* name;
        std::function<void(GetOptions&)> options;
        int receiveMs;
        // The lookup and connect time-outs added up: 2 s and 0.5 s make 2500 ms. 0 stands where
        // neither is set.
        int connectMs;
        // The limit divided among the jobs and rounded down: 1000 over 3 gives 333. 2 over 4 would
        // give 0, so it is raised to 1.
        qint64 rate;
        int redirects;
        bool active;
        bool trace;
    };
    // Expected where the read time-out is above zero but under a millisecond: 0.0001 s has no
    // whole millisecond, and the default of the net settings stays. A time-out of 0 is different
    // and gives INT_MAX.
    const int fiveMinutes = net::NetSettings::defaultReceiveTimeoutMs;
    // clang-format off
    const Case cases[] = {
        {"defaults",              [](GetOptions&) {},                                                 900000,  0,       0,   20, false, false},
        {"no time-outs (-T 0)",   [](GetOptions& o) { o.readTimeout = 0; o.timeout = 0; },            INT_MAX, 0,       0,   20, false, false},
        {"under a millisecond",   [](GetOptions& o) { o.readTimeout = 0.0001; },                      fiveMinutes, 0,   0,   20, false, false},
        {"connect and lookup",    [](GetOptions& o) { o.connectTimeout = 2; o.dnsTimeout = 0.5; },    900000,  2500,    0,   20, false, false},
        {"the rate's share",      [](GetOptions& o) { o.limitRate = 1000; o.jobs = 3; },              900000,  0,       333, 20, false, false},
        {"at least a byte",       [](GetOptions& o) { o.limitRate = 2; o.jobs = 4; },                 900000,  0,       1,   20, false, false},
        {"redirects, active, -d", [](GetOptions& o) { o.maxRedirect = 3; o.passiveFtp = false; o.debug = true; },
                                                                                                      900000,  0,       0,   3,  true,  true},
    };
    // clang-format on
    net::NetSettings run;
    // No row has an option for the referer or the CA file, so both must come through unchanged.
    run.httpExtras.referer = "http://run.test/";
    run.caBundlePath = QStringLiteral("/run/ca.pem");
    // A fetched list's session may have settled on whole paths: its
    // addresses keep them.
    run.ftpWholePaths = true;
    // Set against the options on purpose: the default row still expects false, so the FTP mode
    // comes from the options even when the user gave none.
    run.ftpActiveMode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetOptions options;
        c.options(options);
        const net::NetSettings s = withSessionOptions(run, options);
        EXPECT_EQ(s.receiveTimeoutMs, c.receiveMs);
        EXPECT_EQ(s.connectTimeoutMs, c.connectMs);
        EXPECT_EQ(s.receiveRateLimit, c.rate);
        EXPECT_EQ(s.maxRedirects, c.redirects);
        EXPECT_EQ(s.ftpActiveMode, c.active);
        EXPECT_EQ(s.traceRequestHeads, c.trace);
        EXPECT_TRUE(s.ftpWholePaths);
        EXPECT_EQ(s.httpExtras.referer, "http://run.test/");
        EXPECT_EQ(s.caBundlePath, QStringLiteral("/run/ca.pem"));
    }
}

// A fallback is offered while its mode is still off. Once the try already used active mode or
// whole paths, the same failure gives None, which keeps the tries from going round in circles.
TEST(NetOptions, ARefusedFtpTryFallsBackOnceToTheOtherMode)
{
    struct Case {
        const char* name;
        CURLcode code;
        bool active;
        bool wholePaths;
        FtpFallback fallback;
    };
    // clang-format off
    const Case cases[] = {
        {"passive refused",             CURLE_FTP_WEIRD_PASV_REPLY, false, false, FtpFallback::ActiveMode},
        {"no data connection",          CURLE_FTP_ACCEPT_FAILED,    false, false, FtpFallback::ActiveMode},
        {"passive refused, active too", CURLE_FTP_WEIRD_PASV_REPLY, true,  false, FtpFallback::None},
        {"folder refused",              CURLE_REMOTE_ACCESS_DENIED, false, false, FtpFallback::WholePaths},
        {"folder refused, whole too",   CURLE_REMOTE_ACCESS_DENIED, true,  true,  FtpFallback::None},
        {"another failure",             CURLE_PARTIAL_FILE,         false, false, FtpFallback::None},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::NetSettings s;
        s.ftpActiveMode = c.active;
        s.ftpWholePaths = c.wholePaths;
        // An odd value that shows whether the new settings are a copy of the old ones with the
        // rest intact.
        s.receiveTimeoutMs = 1234;
        core::DownloadEnd end;
        // The end of a download is put together by hand, so the curl code alone tells the rows'
        // failures apart and no server is needed.
        end.job.outcome = core::JobOutcome::Transport;
        end.net = net::NetResult::of(net::NetOutcome::CurlFailure, c.code);
        const FtpFallback fallback = ftpFallbackFor(end, s);
        EXPECT_EQ(fallback, c.fallback);
        const net::NetSettingsPtr next = withFtpFallback(s, fallback);
        // A fallback turns its own mode on and leaves the other as it was. With None both stay as
        // they were.
        EXPECT_EQ(next->ftpActiveMode, c.active || fallback == FtpFallback::ActiveMode);
        EXPECT_EQ(next->ftpWholePaths, c.wholePaths || fallback == FtpFallback::WholePaths);
        EXPECT_EQ(next->receiveTimeoutMs, 1234);
    }
}

} // namespace
} // namespace korva::cli
