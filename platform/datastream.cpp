/*
 * Serves a reader from the shared receive queue in two ways: Read copies bytes out, while Peek
 * shows them in place and Consume then drops them. Each is limited by readable(), and Read and
 * Consume pass their count to taken(), which lowers the announced count and calls onRead. Having
 * nothing to give is E_PENDING while the binding runs and S_FALSE once it has ended.
 */
#include "datastream.h"

#include <algorithm>

namespace korva::platform
{

DataStream::DataStream(std::shared_ptr<ReceiveState> state) : state_(std::move(state)) {}

HRESULT DataStream::QueryInterface(REFIID riid, void** ppv)
{
    return answerInterface(riid, ppv,
                           {{IID_IStream, static_cast<IStream*>(this)},
                            {IID_IStreamInPlace, static_cast<IStreamInPlace*>(this)}});
}

ULONGLONG DataStream::readable() const
{
    return state_->ended ? state_->queue.size() : state_->announced;
}

void DataStream::taken(std::uint64_t got)
{
    // After the end a read may take more than was announced, so the subtraction is capped: 30
    // bytes taken with 10 announced leaves 0 instead of wrapping around.
    state_->announced -= std::min<std::uint64_t>(got, state_->announced);
    if (got > 0 && state_->onRead)
        state_->onRead();
}

HRESULT DataStream::Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead)
{
    const std::size_t want =
        static_cast<std::size_t>(std::min<ULONGLONG>({cb, readable(), ULONGLONG{SIZE_MAX}}));
    const std::size_t got = (pv && want) ? state_->queue.read(static_cast<char*>(pv), want) : 0;
    if (pcbRead)
        *pcbRead = got;
    taken(got);
    if (got > 0)
        return S_OK;
    return state_->ended ? S_FALSE : E_PENDING;
}

HRESULT DataStream::Peek(const char** data, ULONGLONG cb, ULONGLONG* pcb)
{
    if (!data || !pcb)
        return E_POINTER;
    std::size_t length = 0;
    const char* front = state_->queue.front(length);
    const ULONGLONG n = std::min<ULONGLONG>({cb, readable(), ULONGLONG{length}});
    *data = n > 0 ? front : nullptr;
    *pcb = n;
    if (n > 0)
        return S_OK;
    return state_->ended ? S_FALSE : E_PENDING;
}

HRESULT DataStream::Consume(ULONGLONG cb)
{
    const std::size_t n = static_cast<std::size_t>(std::min<ULONGLONG>(cb, readable()));
    state_->queue.drop(n);
    taken(n);
    return S_OK;
}

} // namespace korva::platform
