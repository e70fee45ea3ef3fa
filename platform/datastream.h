// The stream a binding hands to its callback: it reads what the connection
// has received so far. It shares the receive state with the binding, so it
// stays readable after the binding has ended.
#pragma once

#include "bytequeue.h"
#include "refcounted.h"
#include "urlmon.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace korva::platform
{

// What the connection has received and the reader has not yet taken. While
// the binding runs, the reader takes only what it has been told of; once the
// binding has ended, everything queued.
struct ReceiveState {
    ByteQueue queue;
    std::uint64_t announced = 0;  // bytes of the queue told of and not yet taken
    bool ended = false;           // no more bytes will be appended
    std::function<void()> onRead; // told after every read that took bytes
};

class DataStream final : public IStream, public IStreamInPlace, private RefCounted
{
public:
    explicit DataStream(std::shared_ptr<ReceiveState> state);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    HRESULT Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead) override;
    // IStreamInPlace
    HRESULT Peek(const char** data, ULONGLONG cb, ULONGLONG* pcb) override;
    HRESULT Consume(ULONGLONG cb) override;

    // The most the connection has held for the reader at once.
    ULONGLONG queuePeak() const
    {
        return state_->queue.peak();
    }

private:
    // Bytes a read may take now.
    ULONGLONG readable() const;
    // Notes that got bytes were taken.
    void taken(std::uint64_t got);

    std::shared_ptr<ReceiveState> state_;
};

} // namespace korva::platform
