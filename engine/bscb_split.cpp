// A transfer whose file is fetched over several connections: the split's
// start after the response, connection 0's data, and what the other
// connections hear from and tell the transfer.
#include "bscb.h"

#include "downloader.h"
#include "originscope.h"
#include "rangeconnection.h"
#include "splittransfer.h"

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

HRESULT TBSCB::startSplit(const ResponseVerdict& verdict, const ResponseFacts& facts)
{
    if (beginSplitFor(verdict, facts) || !output_ || !output_->isOpen() ||
        verdict.verdict != Verdict::Append || !output_->plan().mapped)
        return S_OK;
    // The file is open at its end: the part of the map that came would be
    // written there, after every byte of the resource.
    const HRESULT failure = output_->failure();
    return FAILED(failure) ? failure : INET_E_DOWNLOAD_FAILURE;
}

bool TBSCB::beginSplitFor(const ResponseVerdict& verdict, const ResponseFacts& facts)
{
    if (!Download || split_ || Info.FileName.isEmpty() || !output_ || !output_->isOpen())
        return false;
    // One connection and no map: nothing to look at (most transfers).
    if (spec_.connections <= 1 && !output_->plan().mapped)
        return false;
    // Only a plain GET is asked for again in parts.
    const bool get = Redirected || Info.BindVerb == BINDVERB_GET;
    if (!get || !Info.PostData.isEmpty() || !Info.PutFileName.isEmpty())
        return false;
    const RequestPlan& plan = output_->plan();
    RangeMap map;
    std::vector<ByteRange> ranges;
    if (verdict.verdict == Verdict::Append && plan.mapped) {
        // The own partial of a map: its missing parts, the first of which
        // this response brings.
        if (!output_->entry().rangeMap)
            return false;
        map = *output_->entry().rangeMap;
        ranges = map.missing();
    } else if ((verdict.verdict == Verdict::Write || verdict.verdict == Verdict::StartOver) &&
               facts.status == 200 && verdict.skip == 0 && plan.mode != OpenMode::Explicit &&
               !plan.fromPosition) {
        QString acceptRanges;
        SplitInputs in;
        in.connections = spec_.connections;
        in.minSplitSize = spec_.minSplitSize;
        in.length = facts.contentLength;
        in.rangesAccepted = QueryInfoText(HTTP_QUERY_ACCEPT_RANGES, acceptRanges) &&
                            acceptRanges.trimmed() == QLatin1String("bytes");
        in.strongValidator = !facts.validator.isEmpty();
        in.encoded = facts.encoded;
        in.room = output_->room();
        const int count = connectionsFor(in);
        if (count <= 1)
            return false;
        map = RangeMap(*facts.contentLength, facts.validator);
        ranges = {ByteRange{0, map.total(), 0}};
    } else {
        return false;
    }
    if (ranges.empty() || !output_->beginSplit(map))
        return false;
    const ByteRange first = ranges.front();
    ranges.erase(ranges.begin());
    SplitTransfer::Settings settings;
    settings.address = redirectTarget_.isEmpty() ? Info.Url : redirectTarget_;
    settings.maxConnections = spec_.connections;
    // The holes of a mapped file go in order over one connection when the
    // disk has no room for all of them.
    const std::optional<quint64> room = output_->room();
    if (room && map.total() - map.doneBytes() > *room)
        settings.maxConnections = 1;
    settings.minSplitSize = spec_.minSplitSize;
    settings.firstOpenEnded = plan.rangeLast == 0;
    split_ =
        std::make_unique<SplitTransfer>(static_cast<SplitOwner&>(*this), *output_, map, settings);
    Info.RangeBegin = split_->heldAtStart();
    // A new file is split once its first connection shows it is worth it;
    // the holes of a mapped one are fetched at once.
    split_->start(first, std::move(ranges), !plan.mapped);
    return true;
}

quint64 TBSCB::splitTotal() const
{
    return split_ ? split_->heldAtStart() + split_->toFetch() : 0;
}

bool TBSCB::readForSplit()
{
    ComPtr<IStreamInPlace> inPlace;
    if (DataStream->QueryInterface(IID_IStreamInPlace, inPlace.putVoid()) != S_OK)
        inPlace.reset();
    std::vector<char> block;
    while (split_->takesData(0) && SUCCEEDED(outputResult_) && !isDetached()) {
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
    const bool more = split_->takesData(0);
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

const UrlMonServices& TBSCB::bindServices() const
{
    return services_;
}

HRESULT TBSCB::transferInterface(REFIID riid, void** ppvObject)
{
    return QueryInterface(riid, ppvObject);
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

HRESULT TBSCB::rangeBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo)
{
    if (isDetached())
        return E_ABORT;
    if (!grfBINDF || !pbindinfo)
        return E_INVALIDARG;
    *grfBINDF = Info.BindFlags;
    *pbindinfo = BINDINFO{};
    pbindinfo->cbSize = sizeof(BINDINFO);
    pbindinfo->dwBindVerb = BINDVERB_GET;
    pbindinfo->grfBindInfoF = Info.BindInfoFlags;
    pbindinfo->dwCodePage = Info.CodePage;
    pbindinfo->securityAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    pbindinfo->stgmedData.tymed = TYMED_NULL;
    return S_OK;
}

bool TBSCB::rangeData(int id, const char* data, quint64 length)
{
    if (isDetached() || !split_)
        return false;
    if (DataStartTime.isNull())
        DataStartTime = now();
    if (CheckCancel() == E_ABORT)
        return false;
    restartTimeOut();
    const SplitTransfer::DeliveryResult result = split_->deliver(id, data, length);
    if (result.what == SplitTransfer::Delivery::Failed) {
        outputResult_ = output_->failure();
        if (Binding)
            Binding->Abort();
        split_->abortAll(outputResult_);
        return false;
    }
    if (result.written > 0) {
        deliveringData_.insert(id);
        raiseDataCopy(data, result.written);
    }
    return result.what == SplitTransfer::Delivery::More && !isDetached();
}

void TBSCB::rangeStopped(int id, HRESULT result)
{
    if (split_)
        split_->connectionStopped(id, result);
}

HRESULT TBSCB::reportSplitProgress(ULONG statusCode, LPCWSTR statusText)
{
    return reportProgress(split_->delivered(), split_->toFetch(), statusCode, statusText);
}

void TBSCB::rangeProgress()
{
    if (!isDetached() && split_)
        reportSplitProgress(BINDSTATUS_DOWNLOADINGDATA, nullptr);
}

void TBSCB::completeSplit(HRESULT result)
{
    // Ends from the event loop: the last connection's call is still running.
    QTimer::singleShot(0, [keep = ComPtr<TBSCB>(this), result] {
        if (result == S_OK && !keep->isDetached() && keep->split_) {
            // The last figures of all the connections, then the end.
            keep->reportSplitProgress(BINDSTATUS_DOWNLOADINGDATA, nullptr);
            keep->reportSplitProgress(BINDSTATUS_ENDDOWNLOADDATA, nullptr);
        }
        keep->completeTransfer(result);
    });
}

} // namespace korva
