// The network settings of one korvalink-get run: what its options say of
// time-outs, the rate, redirects, FTP modes and the head trace, over what the
// run shares (TLS, HSTS and proxies, the HTTP extras and the cookie jar, the
// Location converter), and what a refused FTP try changes for the tries and
// addresses after it.
#pragma once

#include "downloadend.h"
#include "getoptions.h"
#include "netsettings.h"

namespace korva::cli
{

// run with the time-outs, rate limit, redirect limit, FTP mode and head
// trace that options give; what else run holds stays as it is.
net::NetSettings withSessionOptions(net::NetSettings run, const GetOptions& options);

// A server that refuses passive mode is asked again in active mode, one that
// refuses to enter a folder for the file by its whole path; either then serves
// every later FTP try and address of the run.
enum class FtpFallback {
    None,       // the failure is not mended by another FTP mode
    ActiveMode, // PORT/EPRT instead of PASV/EPSV
    WholePaths, // RETR dir/file instead of CWD dir, RETR file
};
// The fall-back a try that ended so asks for, under the settings it went by.
FtpFallback ftpFallbackFor(const core::DownloadEnd& end, const net::NetSettings& settings);
// settings with the fallback applied.
net::NetSettingsPtr withFtpFallback(const net::NetSettings& settings, FtpFallback fallback);

} // namespace korva::cli
