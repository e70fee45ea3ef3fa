// A transfer's output: its file name, its memory stream, and the data it reads.
#include "bscb.h"

#include "downloader.h"
#include "outputnames.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <optional>

namespace korva
{

void TBSCB::SetFileName(const QString& Name)
{
    if (Name != Info.FileName)
        Info.FileName = Name;
}

QString TBSCB::FullFileName() const
{
    return Info.DownloadDir + Info.FileName;
}

void TBSCB::ChooseOutputName()
{
    QString header;
    std::optional<QString> disposition;
    if (QueryInfoText(HTTP_QUERY_CONTENT_DISPOSITION, header))
        disposition = header;
    const DispositionName named = NameFromDisposition(disposition);
    if (named.name)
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

HRESULT TBSCB::OnDataAvailable(DWORD grfBSCF, ULONGLONG dwSize, FORMATETC* pformatetc,
                               STGMEDIUM* pstgmed)
{
    if (isDetached())
        return E_ABORT;
    if (DataStartTime.isNull())
        DataStartTime = QDateTime::currentDateTime();
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    restartTimeOut();
    takeDataStream(grfBSCF, pstgmed);
    if (!DataStream || dwSize <= BytesRead)
        return S_OK;
    readAvailable(dwSize - BytesRead);
    return S_OK;
}

void TBSCB::takeDataStream(DWORD grfBSCF, const STGMEDIUM* pstgmed)
{
    if ((grfBSCF & BSCF_FIRSTDATANOTIFICATION) && !DataStream && pstgmed &&
        pstgmed->tymed == TYMED_ISTREAM)
        DataStream = ComPtr<IStream>(pstgmed->pstm);
}

void TBSCB::readAvailable(quint64 request)
{
    // Every pass asks for the same amount, into a block one byte longer so that
    // the data always ends in a zero byte; the notification's reading ends with
    // a pass that yields nothing.
    const quint64 blockSize = request + 1;
    ULONGLONG n = 0;
    do {
        char* const block = static_cast<char*>(CoTaskMemAlloc(blockSize));
        if (!block)
            return;
        std::memset(block, 0, blockSize);
        n = 0;
        if (FAILED(DataStream->Read(block, request, &n)))
            n = 0;
        n = std::min<ULONGLONG>(n, request);
        char* buffer = block;
        quint64 length = n;
        if (Download && Download->OnData)
            Download->OnData(this, buffer, length);
        if (buffer == block)
            length = std::min(length, blockSize);
        storeChunk(buffer, length);
        BytesRead += n;
        CoTaskMemFree(buffer);
    } while (n > 0);
}

void TBSCB::storeChunk(const char* data, quint64 length)
{
    if (length == 0)
        return;
    if (!Info.FileName.isEmpty() && FileStream && FileStream->isOpen()) {
        FileStream->write(data, static_cast<qint64>(length));
        return;
    }
    if (MemoryStream) {
        MemoryStream->seek(MemoryStream->size());
        MemoryStream->write(data, static_cast<qint64>(length));
    }
}

} // namespace korva
