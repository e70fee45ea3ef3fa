// Progress notifications of a transfer's binding.
#include "bscb.h"

#include "downloader.h"
#include "texts.h"

namespace korva
{

HRESULT TBSCB::OnProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                          LPCWSTR szStatusText)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    const QString status = BindStatusToText(ulStatusCode);
    if (ulStatusCode <= BINDSTATUS_ACCEPTRANGES)
        raiseStatusText(status);
    // After a redirect every request of the transfer is a GET.
    if (ulStatusCode == BINDSTATUS_REDIRECTING)
        Redirected = true;
    if (Download && Download->OnProgress)
        Download->OnProgress(this, ulProgress, ulProgressMax, ulStatusCode, szStatusText, {}, {},
                             {}, {}, status);
    return S_OK;
}

} // namespace korva
