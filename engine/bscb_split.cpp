// A transfer whose file is fetched over several connections: the split's
// start after the response, connection 0's data, and what the other
// connections hear from and tell the transfer.
#include "bscb.h"

#include "codepage.h"
#include "curlresult.h"
#include "downloader.h"
#include "internetoptions.h"
#include "jobresult.h"
#include "originscope.h"
#include "urlmoniker.h"
#include "urlsettings.h"

#include <QTimer>
#include <cstring>
#include <vector>

namespace korva
{

namespace
{

const QString lineEnd = QStringLiteral("\r\n");

// The most one read of connection 0 asks for.
constexpr ULONGLONG splitReadChunk = 256 * 1024;

} // namespace

core::DownloadJob::SplitChance TBSCB::splitChance()
{
    core::DownloadJob::SplitChance chance;
    chance.live = !isDetached();
    // After a redirect every request of the transfer is a GET.
    chance.get = Redirected || Info.BindVerb == BINDVERB_GET;
    chance.withBody = !Info.PostData.isEmpty() || !Info.PutFileName.isEmpty();
    QueryInfoText(HTTP_QUERY_ACCEPT_RANGES, chance.acceptRanges);
    chance.address = redirectTarget_.isEmpty() ? Info.Url : redirectTarget_;
    return chance;
}

quint64 TBSCB::splitTotal() const
{
    return job_.splitTotal();
}

bool TBSCB::readForSplit()
{
    ComPtr<IStreamInPlace> inPlace;
    if (DataStream->QueryInterface(IID_IStreamInPlace, inPlace.putVoid()) != S_OK)
        inPlace.reset();
    std::vector<char> block;
    while (job_.splitTakesData(0) && job_.state() != core::JobState::Failed && !isDetached()) {
        const char* data = nullptr;
        ULONGLONG n = 0;
        if (inPlace) {
            if (FAILED(inPlace->Peek(&data, splitReadChunk, &n)) || n == 0 || !data)
                break;
        } else {
            block.resize(splitReadChunk);
            if (FAILED(DataStream->Read(block.data(), splitReadChunk, &n)) || n == 0)
                break;
            data = block.data();
        }
        const bool more = rangeData(0, data, n);
        if (inPlace)
            inPlace->Consume(n);
        BytesRead += n;
        if (!more) {
            // Its range is written (or the transfer ends): the rest of this
            // binding's data is not wanted.
            if (Binding)
                Binding->Abort();
            break;
        }
    }
    // Asked before the closing chunk, whose handler may end the transfer.
    const bool more = job_.splitTakesData(0);
    rangeDeliveryEnded(0);
    return more;
}

void TBSCB::raiseDataCopy(const char* data, quint64 length)
{
    if (!Download || !Download->OnData)
        return;
    auto* block = static_cast<char*>(CoTaskMemAlloc(static_cast<SIZE_T>(length + 1)));
    if (!block)
        return;
    std::memcpy(block, data, static_cast<size_t>(length));
    block[length] = '\0';
    char* buffer = block;
    quint64 bufLength = length;
    Download->OnData(this, buffer, bufLength);
    // A block the handler put in place is the engine's to free; the one it
    // replaced is the handler's.
    CoTaskMemFree(buffer);
}

void TBSCB::raiseClosingChunk()
{
    raiseDataCopy("", 0);
}

void TBSCB::rangeDeliveryEnded(int id)
{
    if (deliveringData_.remove(id) && !isDetached())
        raiseClosingChunk();
}

void TBSCB::holdOwner()
{
    AddRef();
}

void TBSCB::releaseOwner()
{
    Release();
}

std::optional<net::RequestSpec> TBSCB::rangeRequestSpec(const QString& address,
                                                        const QString& range,
                                                        const QString& validator,
                                                        const QByteArray& redirected)
{
    if (isDetached())
        return std::nullopt;
    net::RequestSpec requestSpec;
    requestSpec.url = redirected;
    if (requestSpec.url.isEmpty()) {
        const platform::NormalizedUrl normalized = platform::normalizeUrl(throughCodePage(address));
        if (FAILED(normalized.result))
            return std::nullopt;
        requestSpec.url = normalized.url;
    }
    const QByteArray scheme = requestSpec.url.left(8).toLower();
    requestSpec.http = scheme.startsWith("http://") || scheme.startsWith("https://");
    requestSpec.verb = net::Verb::Get;
    // The secrets go by where the request goes: after a redirect of the
    // connection's own, that is the address it was sent to.
    requestSpec.headerBlock =
        rangeHeaderBlock(range, validator,
                         redirected.isEmpty() ? address : QString::fromUtf8(redirected))
            .toUtf8();
    // Checks the transfer lets go of are let go of by its connections.
    const bool ignoreCerts = Info.BindFlags & BINDF_IGNORESECURITYPROBLEM;
    requestSpec.skipPeerCheck = ignoreCerts;
    requestSpec.skipHostCheck = ignoreCerts;
    requestSpec.proxy = platform::proxyFor(requestSpec.url);
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    requestSpec.verbose = verbose;
    requestSpec.settings = job_.jobSpec().net ? job_.jobSpec().net : platform::currentNetSettings();
    return requestSpec;
}

bool TBSCB::rangeCredentials(const QByteArray& address, QByteArray& user, QByteArray& password)
{
    // The transfer's own credentials go to the given origin alone, wherever
    // a redirect led the connection's request: elsewhere it gets none.
    if (!isDetached() && !Download->OnAuthenticate && !isGivenOrigin(QString::fromUtf8(address)))
        return true;
    // Asked as the binding of the transfer's own request asks, whose handler
    // answers for the transfer's address.
    HWND window = nullptr;
    LPWSTR userSlot = nullptr;
    LPWSTR passwordSlot = nullptr;
    const HRESULT answer = Authenticate(&window, &userSlot, &passwordSlot);
    if (SUCCEEDED(answer)) {
        user = userSlot ? QString::fromUtf16(userSlot).toUtf8() : QByteArray();
        password = passwordSlot ? QString::fromUtf16(passwordSlot).toUtf8() : QByteArray();
    }
    CoTaskMemFree(userSlot);
    CoTaskMemFree(passwordSlot);
    return SUCCEEDED(answer);
}

bool TBSCB::rangeCertificate(net::CertificateProblem problem)
{
    const HRESULT answer = OnSecurityProblem(platform::securityProblemCode(problem));
    return answer == S_OK || answer == RPC_E_RETRY;
}

bool TBSCB::rangeRedirect(const net::Redirect& redirect)
{
    if (redirect.toPlainHttp) {
        const HRESULT answer = OnSecurityProblem(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
        if (answer != S_OK && answer != RPC_E_RETRY)
            return false;
    }
    // Every request of a connection is a GET, after a redirect too.
    return !isDetached();
}

QString TBSCB::rangeHeaderBlock(const QString& range, const QString& validator,
                                const QString& address) const
{
    if (!Download)
        return {};
    // The lines of the first request as its handler left them (the agent
    // first), without what asked for its own part or an encoding.
    QStringList lines = requestHeaders_.split(lineEnd, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        lines.append(Download->FullUserAgent);
    QString block = lines.takeFirst() + lineEnd;
    if (!range.isEmpty()) {
        block += QStringLiteral("Range: ") + range + lineEnd;
        block += QStringLiteral("If-Range: ") + validator + lineEnd;
    }
    const bool givenOrigin = isGivenOrigin(address);
    for (const QString& line : std::as_const(lines)) {
        if (!givenOrigin && platform::isOriginBoundHeader(line))
            continue;
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name.compare(QLatin1String("Range"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("If-Range"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) != 0)
            block += line + lineEnd;
    }
    return block;
}

bool TBSCB::rangeData(int id, const char* data, quint64 length)
{
    if (isDetached() || !job_.splitting())
        return false;
    if (DataStartTime.isNull())
        DataStartTime = now();
    if (CheckCancel() == E_ABORT)
        return false;
    restartTimeOut();
    // The job stores the bytes where they belong; the handler sees a copy.
    const core::DownloadJob::Delivered result = job_.deliver(id, data, length);
    if (result.failed) {
        abortBinding();
        job_.abortSplitByOutput();
        return false;
    }
    if (result.written > 0) {
        deliveringData_.insert(id);
        raiseDataCopy(data, result.written);
    }
    return result.more && !isDetached();
}

void TBSCB::rangeStopped(int id, const ConnectionEnd& end)
{
    job_.splitConnectionStopped(id, end);
}

HRESULT TBSCB::reportSplitProgress(ULONG statusCode, LPCWSTR statusText)
{
    const core::DownloadJob::Counts counts = job_.splitCounts();
    return reportProgress(counts.received, counts.total, statusCode, statusText);
}

void TBSCB::rangeProgress()
{
    if (!isDetached() && job_.splitting())
        reportSplitProgress(BINDSTATUS_DOWNLOADINGDATA, nullptr);
}

void TBSCB::completeSplit(const SplitEnd& end)
{
    const HRESULT result = splitResult(end, splitFirstResult_, job_.failure());
    // Ends from the event loop: the last connection's call is still running.
    QTimer::singleShot(0, [keep = ComPtr<TBSCB>(this), result] {
        if (result == S_OK && !keep->isDetached() && keep->job_.splitting()) {
            // The last figures of all the connections, then the end.
            keep->reportSplitProgress(BINDSTATUS_DOWNLOADINGDATA, nullptr);
            keep->reportSplitProgress(BINDSTATUS_ENDDOWNLOADDATA, nullptr);
        }
        keep->completeTransfer(result);
    });
}

} // namespace korva
