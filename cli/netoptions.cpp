#include "netoptions.h"

#include "endkind.h"

#include <QtGlobal>
#include <climits>
#include <memory>

namespace korva::cli
{

net::NetSettings withSessionOptions(net::NetSettings run, const GetOptions& options)
{
    // 0 is no limit: the longest span the layer takes stands for it.
    const auto ms = [](double seconds) {
        return seconds > 0 ? int(qMin(seconds * 1000, double(INT_MAX))) : INT_MAX;
    };
    // Under a millisecond is none at all: the default.
    const int read = ms(options.readTimeout);
    run.receiveTimeoutMs = read > 0 ? read : net::NetSettings::defaultReceiveTimeoutMs;
    // libcurl has one limit for finding the host and connecting.
    const double connect = connectPhaseSeconds(options);
    run.connectTimeoutMs = connect > 0 ? qMax(0, ms(connect)) : 0;
    run.maxRedirects = qMax(0, options.maxRedirect);
    // The rate is the whole run's: each transfer at once gets its share.
    run.receiveRateLimit =
        options.limitRate > 0 ? qMax<qint64>(1, options.limitRate / qMax(1, options.jobs)) : 0;
    run.ftpActiveMode = !options.passiveFtp;
    // -d shows each request head as it went out.
    run.traceRequestHeads = options.debug;
    return run;
}

FtpFallback ftpFallbackFor(const core::DownloadEnd& end, const net::NetSettings& settings)
{
    const EndKind kind = endKind(end);
    if (kind == EndKind::ServerRefused && !settings.ftpActiveMode)
        return FtpFallback::ActiveMode;
    if (kind == EndKind::FolderRefused && !settings.ftpWholePaths)
        return FtpFallback::WholePaths;
    return FtpFallback::None;
}

net::NetSettingsPtr withFtpFallback(const net::NetSettings& settings, FtpFallback fallback)
{
    auto next = std::make_shared<net::NetSettings>(settings);
    if (fallback == FtpFallback::ActiveMode)
        next->ftpActiveMode = true;
    else if (fallback == FtpFallback::WholePaths)
        next->ftpWholePaths = true;
    return next;
}

} // namespace korva::cli
