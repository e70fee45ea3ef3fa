/*
 * Plays the caller's side of a binding and keeps a trace of it for the tests to compare.
 * startBinding sets a binding going; its calls then arrive here, and each one first adds a line to
 * events, then stores its arguments and returns the configured answer. Data flows from
 * OnDataAvailable through readHeld into body, and OnStopBinding sets the flag that waitStopped
 * polls while it runs the event loop. Answers and hooks must therefore be set before the call that
 * uses them.
 */
#include "recordingcallback.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace korva::test
{

RecordingCallback::RecordingCallback() : buffer_(1 << 20) {}

RecordingCallback::~RecordingCallback()
{
    if (binding)
        binding->Release();
}

bool RecordingCallback::waitStopped(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Each round runs a nested loop for about 10 ms, so calls are delivered while waiting and a
    // stop is noticed soon after it comes. If already stopped, it returns at once.
    while (!stopped && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return stopped;
}

QStringList RecordingCallback::milestones() const
{
    QStringList out;
    for (const QString& e : events) {
        // Only a line equal to the last one kept is dropped: "OnDataAvailable first" and two plain
        // "OnDataAvailable" become two lines, while progress and data lines that alternate all
        // stay.
        if (e.startsWith("Progress 5") || e.startsWith("OnDataAvailable"))
            if (!out.isEmpty() && out.back() == e)
                continue;
        out.append(e);
    }
    return out;
}

HRESULT RecordingCallback::QueryInterface(REFIID riid, void** ppv)
{
    // With traceHeads off the request falls through to the list below, which lacks this interface.
    if (riid == IID_IHttpHeadTrace && traceHeads)
        return answerInterface(riid, ppv, {{riid, static_cast<IHttpHeadTrace*>(this)}});
    return answerInterface(riid, ppv,
                           {{IID_IBindStatusCallback, static_cast<IBindStatusCallback*>(this)},
                            {IID_IHttpNegotiate, static_cast<IHttpNegotiate*>(this)},
                            {IID_IAuthenticate, static_cast<IAuthenticate*>(this)},
                            {IID_IHttpSecurity, static_cast<IHttpSecurity*>(this)}});
}

HRESULT RecordingCallback::OnStartBinding(DWORD, IBinding* pib)
{
    events << "OnStartBinding";
    // A refused start takes no reference, so binding stays null.
    if (SUCCEEDED(startAnswer) && pib) {
        pib->AddRef();
        binding = pib;
    }
    return startAnswer;
}

HRESULT RecordingCallback::GetPriority(LONG*)
{
    events << "GetPriority";
    return S_OK;
}

HRESULT RecordingCallback::OnProgress(ULONGLONG done, ULONGLONG total, ULONG code, LPCWSTR text)
{
    events << QStringLiteral("Progress %1").arg(code);
    if (code == BINDSTATUS_REDIRECTING)
        redirectTexts << QString::fromUtf16(text);
    if (code == BINDSTATUS_DOWNLOADINGDATA)
        lastTotal = total;
    return S_OK;
}

HRESULT RecordingCallback::OnStopBinding(HRESULT hr, LPCWSTR)
{
    events << QStringLiteral("OnStopBinding %1")
                  .arg(hr == S_OK ? QStringLiteral("S_OK") : QString::number(quint32(hr), 16));
    result = hr;
    stopped = true;
    // Cleared after the release so that the destructor, which covers a binding that never stopped,
    // does not release it twice.
    if (binding) {
        binding->Release();
        binding = nullptr;
    }
    return S_OK;
}

HRESULT RecordingCallback::GetBindInfo(DWORD* flags, BINDINFO* info)
{
    events << "GetBindInfo";
    *flags = bindFlags;
    // The count rises only while fillBindInfo is set, and before the call, so the first call sees
    // 1.
    if (fillBindInfo)
        fillBindInfo(*info, ++bindInfoCalls_);
    return S_OK;
}

HRESULT RecordingCallback::OnDataAvailable(DWORD flags, ULONGLONG size, FORMATETC*,
                                           STGMEDIUM* medium)
{
    QString e = "OnDataAvailable";
    if (flags & BSCF_FIRSTDATANOTIFICATION)
        e += " first";
    if (flags & BSCF_LASTDATANOTIFICATION)
        e += " last";
    events << e;
    dataSizes << size;
    dataFlags << flags;
    // A failing answer leaves before the stream is taken, so nothing is read and onData does not
    // run.
    if (FAILED(dataAnswer))
        return dataAnswer;
    if (medium && medium->tymed == TYMED_ISTREAM && medium->pstm) {
        // Holding a reference lets a test call readHeld later, after this call has returned.
        stream_ = ComPtr<IStream>::share(medium->pstm);
        if (!leaveUnread)
            readHeld();
    }
    if (onData)
        onData();
    return dataAnswer;
}

// Reads until the stream gives something other than S_OK, gives no bytes, or the limit is reached.
// With a readLimit of 1,500,000 the first read asks for the whole buffer of 1,048,576 bytes and,
// if that was filled, the second for the remaining 451,424.
void RecordingCallback::readHeld()
{
    ULONGLONG n = 0;
    ULONGLONG taken = 0;
    const ULONGLONG limit = readLimit > 0 ? readLimit : ~ULONGLONG{0};
    while (taken < limit && stream_ &&
           stream_->Read(buffer_.data(), std::min<ULONGLONG>(buffer_.size(), limit - taken), &n) ==
               S_OK &&
           n > 0) {
        taken += n;
        // Runs before bytesRead grows, so the hook gets the offset of the chunk's first byte: 0,
        // then 1000 after a first chunk of 1000.
        if (onBytes)
            onBytes(buffer_.data(), static_cast<size_t>(n), bytesRead);
        bytesRead += n;
        if (keepBody)
            body.append(buffer_.data(), static_cast<qsizetype>(n));
    }
}

HRESULT RecordingCallback::BeginningTransaction(LPCWSTR url, LPCWSTR, DWORD, LPWSTR* extra)
{
    events << "BeginningTransaction";
    beginUrls << QString::fromUtf16(url);
    if (!additionalHeaders.isEmpty())
        *extra = coTaskStrDupUtf8(additionalHeaders.constData());
    return beginAnswer;
}

HRESULT RecordingCallback::OnResponse(DWORD code, LPCWSTR headers, LPCWSTR, LPWSTR*)
{
    events << QStringLiteral("OnResponse %1").arg(code);
    responseHeaders = QString::fromUtf16(headers);
    return responseAnswer;
}

HRESULT RecordingCallback::OnResponseHead(DWORD code, LPCWSTR response, LPCWSTR request)
{
    events << QStringLiteral("OnResponseHead %1").arg(code);
    const QString status = QString::fromUtf16(response).section(QStringLiteral("\r\n"), 0, 0);
    const QString requestLine = QString::fromUtf16(request).section(QStringLiteral("\r\n"), 0, 0);
    // The code appears twice, from the argument and from the status line: "HTTP/1.1 404 Not Found"
    // gives "404 404 Not Found <- GET /x HTTP/1.1".
    heads << QString::number(code) + ' ' + status.section(' ', 1) + " <- " + requestLine;
    return S_OK;
}

HRESULT RecordingCallback::Authenticate(HWND*, LPWSTR* userSlot, LPWSTR* passwordSlot)
{
    events << "Authenticate";
    ++authenticateCalls;
    // Runs before user and password are looked at, so the hook can still set them or delay the
    // answer.
    if (onAuthenticate)
        onAuthenticate();
    // Without a user the slots stay untouched, though the answer is still S_OK.
    if (!user.isEmpty()) {
        *userSlot = coTaskStrDupUtf8(user.toUtf8().constData());
        *passwordSlot = coTaskStrDupUtf8(password.toUtf8().constData());
    }
    return S_OK;
}

HRESULT RecordingCallback::OnSecurityProblem(DWORD problem)
{
    events << QStringLiteral("OnSecurityProblem %1").arg(problem);
    securityProblems << problem;
    return securityAnswer;
}

HRESULT startBinding(RecordingCallback* callback, const QString& url)
{
    const std::u16string wide = url.toStdU16String();
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    HRESULT hr = CreateURLMoniker(nullptr, wide.c_str(), &moniker);
    if (hr == S_OK)
        hr = CreateAsyncBindCtx(0, callback, nullptr, &context);
    if (hr == S_OK) {
        void* stream = nullptr;
        hr = moniker->BindToStorage(context, nullptr, IID_IStream, &stream);
        // This reference is not needed, since the callback reads from the stream handed to
        // OnDataAvailable.
        if (stream)
            static_cast<IStream*>(stream)->Release();
    }
    if (context)
        context->Release();
    if (moniker)
        moniker->Release();
    return hr;
}

HGLOBAL globalBlock(const QByteArray& text)
{
    // One zeroed byte more than the text ends it with a null: "abc" takes 4 bytes. Without
    // GMEM_MOVEABLE the block is fixed and its handle is its address, so memcpy can write to it
    // directly.
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(text.size()) + 1);
    std::memcpy(block, text.constData(), static_cast<size_t>(text.size()));
    return block;
}

} // namespace korva::test
