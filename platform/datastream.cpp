#include "datastream.h"

#include <algorithm>

namespace korva::platform
{

DataStream::DataStream(std::shared_ptr<ReceiveState> state) : state_(std::move(state)) {}

HRESULT DataStream::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStream) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT DataStream::Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead)
{
    const std::size_t want =
        static_cast<std::size_t>(std::min<ULONGLONG>(cb, static_cast<ULONGLONG>(SIZE_MAX)));
    const std::size_t got = (pv && want) ? state_->queue.read(static_cast<char*>(pv), want) : 0;
    if (pcbRead)
        *pcbRead = got;
    if (got > 0) {
        if (state_->onRead)
            state_->onRead();
        return S_OK;
    }
    return state_->ended ? S_FALSE : E_PENDING;
}

} // namespace korva::platform
