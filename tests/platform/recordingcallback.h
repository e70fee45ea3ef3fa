// A binding callback for the platform tests: it records every call it gets as
// a short text ("GetBindInfo", "Progress 11", "OnResponse 404", ...), answers
// as configured, and reads the data it is offered.
#pragma once

#include "refcounted.h"
#include "urlmon.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace korva::test
{

class RecordingCallback final : public IBindStatusCallback,
                                public IHttpNegotiate,
                                public IAuthenticate,
                                public IHttpSecurity,
                                public IHttpHeadTrace,
                                private korva::platform::RefCounted
{
public:
    RecordingCallback();

    // ---- What it answers -------------------------------------------------
    DWORD bindFlags = BINDF_ASYNCHRONOUS;
    // Fills the bind information; the argument counts the calls from 1.
    std::function<void(BINDINFO&, int call)> fillBindInfo;
    QByteArray additionalHeaders; // handed back by BeginningTransaction
    HRESULT beginAnswer = S_OK;
    HRESULT startAnswer = S_OK;
    HRESULT responseAnswer = S_OK;
    HRESULT dataAnswer = S_OK;
    HRESULT securityAnswer = E_ABORT;
    bool traceHeads = false;              // answer IHttpHeadTrace
    QString user, password;               // given by Authenticate when user is set
    bool keepBody = true;                 // store the bytes read in body
    bool leaveUnread = false;             // read nothing in OnDataAvailable (see readHeld)
    ULONGLONG readLimit = 0;              // read at most this much in each OnDataAvailable (0: all)
    std::function<void()> onData;         // runs inside every OnDataAvailable
    std::function<void()> onAuthenticate; // runs inside Authenticate
    // Sees every chunk read, with its offset from the start of the body.
    std::function<void(const char*, size_t, ULONGLONG)> onBytes;

    // ---- What it saw -----------------------------------------------------
    QStringList events;
    QStringList beginUrls;     // szURL of each BeginningTransaction
    QStringList redirectTexts; // status text of each REDIRECTING
    QList<DWORD> securityProblems;
    QByteArray body;
    ULONGLONG bytesRead = 0;
    ULONGLONG lastTotal = 0;
    QList<ULONGLONG> dataSizes;
    QList<DWORD> dataFlags;
    QString responseHeaders;
    // Each traced head: its status code and the request line that asked.
    QStringList heads;
    IBinding* binding = nullptr; // held from OnStartBinding until the stop
    bool stopped = false;
    HRESULT result = S_OK;
    int authenticateCalls = 0;

    // Reads what the stream holds now, as OnDataAvailable does unless
    // leaveUnread is set.
    void readHeld();
    // The data stream of the latest OnDataAvailable.
    IStream* stream() const
    {
        return stream_.get();
    }

    // Runs the event loop until OnStopBinding or the time limit.
    bool waitStopped(int timeoutMs = 20000);
    // The events without repeated DOWNLOADINGDATA progress and data lines.
    QStringList milestones() const;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }

    HRESULT OnStartBinding(DWORD, IBinding* pib) override;
    HRESULT GetPriority(LONG*) override;
    HRESULT OnLowResource(DWORD) override
    {
        return S_OK;
    }
    HRESULT OnProgress(ULONGLONG done, ULONGLONG total, ULONG code, LPCWSTR text) override;
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override;
    HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) override;
    HRESULT OnDataAvailable(DWORD flags, ULONGLONG size, FORMATETC*, STGMEDIUM* medium) override;
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override
    {
        return S_OK;
    }
    HRESULT BeginningTransaction(LPCWSTR url, LPCWSTR, DWORD, LPWSTR* extra) override;
    HRESULT OnResponse(DWORD code, LPCWSTR headers, LPCWSTR, LPWSTR*) override;
    HRESULT Authenticate(HWND*, LPWSTR* user, LPWSTR* password) override;
    HRESULT GetWindow(REFGUID, HWND*) override
    {
        return S_OK;
    }
    HRESULT OnSecurityProblem(DWORD problem) override;
    HRESULT OnResponseHead(DWORD code, LPCWSTR response, LPCWSTR request) override;

private:
    ~RecordingCallback() override;
    int bindInfoCalls_ = 0;
    std::vector<char> buffer_;
    ComPtr<IStream> stream_; // the data stream of the latest OnDataAvailable
};

// Starts binding url with callback; answers BindToStorage's result.
HRESULT startBinding(RecordingCallback* callback, const QString& url);

// A global block holding text, as a caller hands a body in the bind info.
HGLOBAL globalBlock(const QByteArray& text);

} // namespace korva::test
