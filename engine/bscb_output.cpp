// A transfer's output: its file name, the resume decision, its output file or
// memory stream, and the data it reads.
#include "bscb.h"

#include "downloader.h"
#include "jobresult.h"
#include "safenames.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace korva
{

namespace
{

// The most one pass of the read loop asks for: a notification that announces
// more is read in several passes of this size, so a pass costs in proportion
// to what it reads and a large notification never needs a block of its size.
constexpr quint64 largestReadRequest = 2 * 1024 * 1024;

} // namespace

void TBSCB::SetFileName(const QString& Name)
{
    if (Name != Info.FileName)
        Info.FileName = Name;
}

QString TBSCB::FullFileName() const
{
    return joinOutputPath(Info.DownloadDir, Info.FileName);
}

void TBSCB::settleDownloadDir()
{
    if (!Download)
        return;
    Download->settleDefaultDownloadDir();
    if (Info.DownloadDir.isEmpty())
        Info.DownloadDir = Download->DownloadDir;
}

void TBSCB::ChooseOutputName()
{
    QString header;
    std::optional<QString> disposition;
    // With Content-Disposition off the header goes unread, as if not sent.
    if (job_.jobSpec().contentDisposition && QueryInfoText(HTTP_QUERY_CONTENT_DISPOSITION, header))
        disposition = header;
    const std::optional<QString> named = job_.dispositionName(disposition, Info.Url);
    if (named)
        SetFileName(*named);
    if (!Download)
        return;
    switch (Download->DownloadMethod) {
    case TDownloadMethod::dlStream:
        // No file: the data is kept in memory.
        SetFileName(QString());
        ensureMemoryStream();
        break;
    case TDownloadMethod::dlFile:
    case TDownloadMethod::dlBoth:
        if (Info.FileName.isEmpty())
            SetFileName(addressFileName());
        if (!named && !Info.FileName.isEmpty())
            SetFileName(job_.responseName(
                Info.FileName, !redirectTarget_.isEmpty(),
                [this] { return TDownloader::addressFileName(job_.jobSpec(), redirectTarget_); },
                [this] {
                    QString type;
                    return QueryInfoText(HTTP_QUERY_CONTENT_TYPE, type)
                               ? std::optional<QString>(type)
                               : std::nullopt;
                }));
        break;
    }
}

void TBSCB::ensureMemoryStream()
{
    if (MemoryStream)
        return;
    MemoryStream = std::make_shared<TMemoryStream>();
    MemoryStream->open(QIODevice::ReadWrite);
}

QString TBSCB::addressFileName() const
{
    return TDownloader::addressFileName(job_.jobSpec(), Info.Url);
}

HRESULT TBSCB::CheckResume()
{
    // The folder is settled before the file is looked for, so that the
    // decision is taken on the file that the response is written to.
    settleDownloadDir();
    Info.RangeEnd = 0;
    if (job_.retrying()) {
        Info.RangeBegin = 0;
        return S_OK;
    }
    // The name the address gives is the one looked at, "index.html" included.
    if (Info.FileName.isEmpty())
        SetFileName(addressFileName());
    const core::DownloadJob::Plan plan =
        job_.planRequest(Info.DownloadDir, Info.FileName, [this]() -> quint32 {
            DWORD action = 0;
            if (Download && Download->OnResume && job_.jobSpec().outputDocument.isEmpty())
                Download->OnResume(this, Info.FileName, action);
            return action;
        });
    if (plan.refused)
        return E_ABORT;
    Info.RangeBegin = plan.rangeStart;
    Info.RangeEnd = static_cast<qint64>(plan.rangeLast);
    return S_OK;
}

ResponseFacts TBSCB::responseFacts(DWORD responseCode, const std::optional<quint64>* contentLength)
{
    const bool head = Info.BindVerb == BINDVERB_CUSTOM &&
                      Info.CustomVerb.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0;
    ResponseFacts facts = readResponseFacts(responseCode, head, [this](FactHeader header) {
        static constexpr DWORD options[] = {HTTP_QUERY_CONTENT_RANGE, HTTP_QUERY_CONTENT_LENGTH,
                                            HTTP_QUERY_CONTENT_ENCODING, HTTP_QUERY_ETAG,
                                            HTTP_QUERY_LAST_MODIFIED};
        QString text;
        return QueryInfoText(options[static_cast<int>(header)], text) ? std::optional(text)
                                                                      : std::nullopt;
    });
    // The length as read already is the one the reports went by.
    if (contentLength)
        facts.contentLength = *contentLength;
    return facts;
}

HRESULT TBSCB::OpenOutput(DWORD responseCode, const std::optional<quint64>* contentLength)
{
    using What = core::DownloadJob::ResponseStep::What;
    const ResponseFacts facts = responseFacts(responseCode, contentLength);
    const core::DownloadJob::ResponseStep step = job_.respond(
        facts, Info.DownloadDir, Info.FileName, [this] { return splitChance(); },
        static_cast<SplitOwner*>(this));
    switch (step.what) {
    case What::Refused:
        return jobResult(step.end, S_OK);
    case What::NoBody:
        SetFileName(QString());
        return S_OK;
    case What::Stop:
        abortBinding();
        return E_ABORT;
    case What::Store:
    case What::Failed:
        break;
    }
    if (step.fromStart)
        Info.RangeBegin = 0;
    if (step.name)
        SetFileName(*step.name);
    if (step.heldAtStart)
        Info.RangeBegin = *step.heldAtStart;
    return step.what == What::Failed ? jobResult(step.end, S_OK) : S_OK;
}

bool TBSCB::openOutputAtFirstData()
{
    if (Info.FileName.isEmpty() || job_.outputSettled())
        return true;
    settleDownloadDir();
    const core::DownloadJob::OpenStep step = job_.openAtFirstData(Info.DownloadDir, Info.FileName);
    if (step.fromStart)
        Info.RangeBegin = 0;
    SetFileName(step.name);
    return step.opened;
}

void TBSCB::abortBinding()
{
    if (Binding)
        Binding->Abort();
}

void TBSCB::failOutput()
{
    // The split's output failed: the job keeps the output's failure.
    job_.failByOutput();
    abortBinding();
}

HRESULT TBSCB::OnDataAvailable(DWORD grfBSCF, ULONGLONG dwSize, FORMATETC* pformatetc,
                               STGMEDIUM* pstgmed)
{
    if (isDetached())
        return E_ABORT;
    if (DataStartTime.isNull())
        DataStartTime = now();
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    restartTimeOut();
    // After a failed write the binding is ending: nothing more is read.
    if (!job_.takesData())
        return E_ABORT;
    takeDataStream(grfBSCF, pstgmed);
    if (!DataStream || dwSize <= BytesRead)
        return S_OK;
    if (!openOutputAtFirstData()) {
        abortBinding();
        return jobResult(job_.failure(), S_OK);
    }
    if (job_.split()) {
        const bool more = readForSplit();
        return job_.state() == core::JobState::Failed || !more ? E_ABORT : S_OK;
    }
    readAvailable(dwSize - BytesRead);
    return job_.takesData() ? S_OK : E_ABORT;
}

void TBSCB::takeDataStream(DWORD grfBSCF, const STGMEDIUM* pstgmed)
{
    if ((grfBSCF & BSCF_FIRSTDATANOTIFICATION) && !DataStream && pstgmed &&
        pstgmed->tymed == TYMED_ISTREAM)
        DataStream = ComPtr<IStream>(pstgmed->pstm);
}

namespace
{

// The read block of the last notification, kept for the next one on this
// thread: a download reads thousands of times, and a fresh block each time
// would cost the allocator, page faults and zeroing every time. Every byte of
// the block from zeroFrom on is zero.
struct SpareReadBlock {
    char* block = nullptr;
    quint64 size = 0;
    quint64 zeroFrom = 0;

    ~SpareReadBlock()
    {
        CoTaskMemFree(block);
    }
};

thread_local SpareReadBlock spareReadBlock;

// A block of at least size bytes (its real size in realSize), all zero from
// zeroFrom on; nullptr when memory is short.
char* takeReadBlock(quint64 size, quint64& realSize, quint64& zeroFrom)
{
    SpareReadBlock& spare = spareReadBlock;
    if (spare.block && spare.size >= size) {
        realSize = spare.size;
        zeroFrom = spare.zeroFrom;
        return std::exchange(spare.block, nullptr);
    }
    // Blocks are made for the largest pass, so one serves every notification
    // that follows, whatever it announces.
    size = std::max(size, largestReadRequest + 1);
    auto* block = static_cast<char*>(CoTaskMemAlloc(static_cast<SIZE_T>(size)));
    if (block)
        std::memset(block, 0, static_cast<size_t>(size));
    realSize = size;
    zeroFrom = 0;
    return block;
}

void keepReadBlock(char* block, quint64 size, quint64 zeroFrom)
{
    SpareReadBlock& spare = spareReadBlock;
    if (spare.block && spare.size >= size) {
        CoTaskMemFree(block);
        return;
    }
    CoTaskMemFree(spare.block);
    spare = {};
    spare.block = block;
    spare.size = size;
    spare.zeroFrom = zeroFrom;
}

} // namespace

bool TBSCB::readInPlace()
{
    // Without an OnData handler nobody needs the data in a block of its own:
    // it is written from where the stream holds it, saving a copy of every
    // byte and the zeroing behind it.
    if (Download && Download->OnData)
        return false;
    ComPtr<IStreamInPlace> inPlace;
    if (!DataStream || DataStream->QueryInterface(IID_IStreamInPlace, inPlace.putVoid()) != S_OK ||
        !inPlace)
        return false;
    while (job_.takesData() && !isDetached()) {
        const char* data = nullptr;
        ULONGLONG n = 0;
        if (FAILED(inPlace->Peek(&data, largestReadRequest, &n)) || n == 0 || !data)
            break;
        storeChunk(data, n);
        inPlace->Consume(n);
        BytesRead += n;
    }
    return true;
}

void TBSCB::readAvailable(quint64 request)
{
    if (readInPlace())
        return;
    // Every pass asks for the same amount, into a block one byte longer whose
    // bytes after the data are zero, so the data always ends in a zero byte;
    // the notification's reading ends with a pass that yields nothing. The
    // block is used again by the next pass unless the OnData handler took it.
    // Only bytes that earlier data left behind are zeroed again, so a pass
    // costs what it read, not the size of the block.
    const quint64 ask = std::min(request, largestReadRequest);
    const quint64 blockSize = ask + 1;
    char* block = nullptr;
    quint64 realSize = 0;
    quint64 zeroFrom = 0;
    ULONGLONG n = 0;
    do {
        if (!block)
            block = takeReadBlock(blockSize, realSize, zeroFrom);
        if (!block) {
            reportOutOfMemory();
            job_.fail({core::JobOutcome::OutOfMemory});
            abortBinding();
            return;
        }
        n = 0;
        if (FAILED(DataStream->Read(block, ask, &n)))
            n = 0;
        n = std::min<ULONGLONG>(n, ask);
        if (zeroFrom > n)
            std::memset(block + n, 0, static_cast<size_t>(zeroFrom - n));
        zeroFrom = n;
        char* buffer = block;
        quint64 length = n;
        if (Download && Download->OnData)
            Download->OnData(this, buffer, length);
        if (buffer == block) {
            length = std::min(length, blockSize);
            zeroFrom = std::max<quint64>(zeroFrom, length);
        } else {
            block = nullptr; // the handler's now; the engine frees the one it put there
        }
        if (!buffer)
            length = 0;
        storeChunk(buffer, length);
        BytesRead += n;
        if (!block)
            CoTaskMemFree(buffer);
    } while (n > 0 && job_.takesData() && !isDetached());
    if (block)
        keepReadBlock(block, realSize, zeroFrom);
    // Reading that stopped after data (a failed write) still ends the
    // delivery with its closing chunk.
    if (n > 0 && !isDetached())
        raiseClosingChunk();
}

void TBSCB::storeChunk(const char* data, quint64 length)
{
    if (!job_.store(data, length, !Info.FileName.isEmpty(), MemoryStream.get()))
        abortBinding();
}

} // namespace korva
