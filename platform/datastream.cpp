#include "datastream.h"

#include <algorithm>

namespace korva::platform
{

DataStream::DataStream(std::shared_ptr<ReceiveState> state) : state_(std::move(state)) {}

HRESULT DataStream::QueryInterface(REFIID riid, void** ppv)
{
    return answerInterface(riid, ppv, {{IID_IStream, this}});
}

HRESULT DataStream::Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead)
{
    const ULONGLONG readable = state_->ended ? state_->queue.size() : state_->announced;
    const std::size_t want = static_cast<std::size_t>(
        std::min<ULONGLONG>({cb, readable, static_cast<ULONGLONG>(SIZE_MAX)}));
    const std::size_t got = (pv && want) ? state_->queue.read(static_cast<char*>(pv), want) : 0;
    state_->announced -= std::min<std::uint64_t>(got, state_->announced);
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
