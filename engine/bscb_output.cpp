// A transfer's output: its file name, the resume decision, its output file or
// memory stream, and the data it reads.
#include "bscb.h"

#include "downloader.h"
#include "outputfile.h"
#include "outputnames.h"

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

// Actions of OnResume.
constexpr DWORD resumeStartOver = 1;
constexpr DWORD resumeRefuse = 2;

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
    Download->EnsureDownloadDir();
    if (Info.DownloadDir.isEmpty())
        Info.DownloadDir = Download->DownloadDir;
}

void TBSCB::ChooseOutputName()
{
    QString header;
    std::optional<QString> disposition;
    if (QueryInfoText(HTTP_QUERY_CONTENT_DISPOSITION, header))
        disposition = header;
    const DispositionName named = NameFromDisposition(disposition);
    quint64 status = 0;
    QueryInfoNumber(HTTP_QUERY_STATUS_CODE, status);
    // A partial file that the response continues keeps its name: the resume
    // offset is the size of that file.
    if (named.name && !continuesPartialFile(static_cast<DWORD>(status)))
        SetFileName(safeOutputName(*named.name, Info.Url));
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
            SetFileName(safeOutputName(NameFromAddress(Info.Url), Info.Url));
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

HRESULT TBSCB::CheckResume()
{
    // The folder is settled before the file is looked for, so that the offset
    // is measured on the file that the response is written to.
    settleDownloadDir();
    ResumeName.clear();
    const QFileInfo entry(FullFileName());
    if (!entry.exists() && !entry.isSymLink()) {
        Info.RangeBegin = 0;
        Info.RangeEnd = 0;
        return S_OK;
    }
    // Only a regular file holds data to continue; a folder or a device has
    // nothing to keep.
    const quint64 size = entry.isFile() ? static_cast<quint64>(entry.size()) : 0;
    Info.RangeEnd = 0;
    DWORD action = 0;
    if (Download && Download->OnResume)
        Download->OnResume(this, Info.FileName, action);
    if (action == resumeRefuse)
        return E_ABORT;
    if (action == resumeStartOver) {
        Info.RangeBegin = 0;
        return S_OK;
    }
    Info.RangeBegin = size;
    if (size > 0)
        ResumeName = Info.FileName;
    return S_OK;
}

bool TBSCB::continuesPartialFile(DWORD responseCode)
{
    if (responseCode != 206 || Info.RangeBegin == 0 || ResumeName.isEmpty() ||
        ResumeName != Info.FileName)
        return false;
    QString range;
    return QueryInfoText(HTTP_QUERY_CONTENT_RANGE, range) &&
           contentRangeStart(range) == Info.RangeBegin;
}

HRESULT TBSCB::OpenOutput(DWORD responseCode)
{
    OutputSettled = true;
    if (Info.FileName.isEmpty())
        return S_OK;
    const bool resuming = Info.RangeBegin > 0 && ResumeName == Info.FileName;
    if (continuesPartialFile(responseCode)) {
        OutputFile output = continueOutputFile(FullFileName(), Info.RangeBegin);
        FileStream = std::move(output.file);
        return FileStream ? S_OK : E_FAIL;
    }
    if (resuming && responseCode == 206) {
        // A part that does not start where the file ends fits nowhere in it;
        // only a part from the first byte replaces the file.
        QString range;
        if (!QueryInfoText(HTTP_QUERY_CONTENT_RANGE, range) || contentRangeStart(range) != 0u)
            return E_FAIL;
    }
    const bool success = responseCode >= 200 && responseCode <= 299;
    Info.RangeBegin = 0;
    ResumeName.clear();
    if (resuming && !success) {
        // An error page is no part of the file: the partial file stays for a
        // later attempt and the body is not stored in it.
        return S_OK;
    }
    OutputFile output = createOutputFile(FullFileName());
    FileStream = std::move(output.file);
    return FileStream ? S_OK : E_FAIL;
}

bool TBSCB::openOutputAtFirstData()
{
    if (OutputSettled || Info.FileName.isEmpty())
        return true;
    // No response said which part of the resource comes: it is all of it.
    OutputSettled = true;
    settleDownloadDir();
    Info.RangeBegin = 0;
    ResumeName.clear();
    OutputFile output = createOutputFile(FullFileName());
    FileStream = std::move(output.file);
    return FileStream != nullptr;
}

void TBSCB::failOutput(HRESULT result)
{
    OutputResult = result;
    if (Binding)
        Binding->Abort();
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
    if (FAILED(OutputResult))
        return E_ABORT;
    takeDataStream(grfBSCF, pstgmed);
    if (!DataStream || dwSize <= BytesRead)
        return S_OK;
    if (!openOutputAtFirstData()) {
        if (Binding)
            Binding->Abort();
        return E_FAIL;
    }
    readAvailable(dwSize - BytesRead);
    return FAILED(OutputResult) ? E_ABORT : S_OK;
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

void TBSCB::readAvailable(quint64 request)
{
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
            const QString text = QStringLiteral("Out of memory.");
            const QString zero = QStringLiteral("0");
            ReportStatus(E_OUTOFMEMORY, false, 0, 0, text, zero, zero, zero, zero, text);
            failOutput(E_OUTOFMEMORY);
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
    } while (n > 0 && SUCCEEDED(OutputResult));
    if (block)
        keepReadBlock(block, realSize, zeroFrom);
}

void TBSCB::storeChunk(const char* data, quint64 length)
{
    if (length == 0)
        return;
    if (!Info.FileName.isEmpty() && FileStream && FileStream->isOpen()) {
        // What was written before a failed write stays for a later resume.
        if (const int error = writeOutput(*FileStream, data, length))
            failOutput(writeFailureResult(error));
        return;
    }
    if (MemoryStream) {
        MemoryStream->seek(MemoryStream->size());
        MemoryStream->write(data, static_cast<qint64>(length));
    }
}

} // namespace korva
