// A first-in first-out queue of bytes kept in fixed-size blocks, so that the
// receive path never moves data already queued and never grows one huge buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace korva::platform
{

class ByteQueue
{
public:
    static constexpr std::size_t blockSize = 256 * 1024;

    ByteQueue() = default;
    ByteQueue(const ByteQueue&) = delete;
    ByteQueue& operator=(const ByteQueue&) = delete;
    ~ByteQueue();

    // Appends len bytes. Never fails short of memory exhaustion.
    void append(const char* data, std::size_t len);
    // Appends what produce writes into the free space at the end (at most max
    // bytes, and at most one block's worth); produce answers how many it wrote.
    std::size_t appendFrom(std::size_t max,
                           const std::function<std::size_t(char* to, std::size_t space)>& produce);
    // Moves up to max bytes to dst, oldest first; answers how many moved.
    std::size_t read(char* dst, std::size_t max);
    // The oldest queued bytes that lie together (up to a block's end): their
    // start and count; nullptr and 0 when empty. Valid until the next change.
    const char* front(std::size_t& length) const;
    // Drops the oldest len bytes (at most what is queued).
    void drop(std::size_t len);
    // Drops everything queued.
    void clear();
    std::uint64_t size() const
    {
        return size_;
    }
    bool empty() const
    {
        return size_ == 0;
    }
    // The most the queue has held at once.
    std::uint64_t peak() const
    {
        return peak_;
    }

private:
    struct Block {
        std::unique_ptr<char[]> bytes{new char[blockSize]};
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    static std::vector<std::unique_ptr<Block>>& sparePool();
    static std::unique_ptr<Block> takeBlock();
    static void recycle(std::unique_ptr<Block> block);

    std::deque<std::unique_ptr<Block>> blocks_;
    std::uint64_t size_ = 0;
    std::uint64_t peak_ = 0;
};

} // namespace korva::platform
