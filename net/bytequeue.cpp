/*
 * Stores a byte stream as a chain of fixed-size blocks: bytes are written at the last block's end
 * and taken from the first block's begin, so nothing is moved when data leaves. Emptied blocks go
 * to a per-thread pool that new ones are drawn from first. No empty block stays in the chain after
 * a call, so front() has bytes to show whenever the queue does.
 */
#include "bytequeue.h"

#include <algorithm>
#include <cstring>

namespace korva::platform
{

namespace
{
// Spare blocks are shared by every queue of the thread, so one download after
// another reuses the same memory instead of going back to the allocator (fresh
// pages cost a page fault each). Enough to hold what a connection may queue
// before it pauses.
constexpr std::size_t maxSpareBlocks = 40;
} // namespace

std::vector<std::unique_ptr<ByteQueue::Block>>& ByteQueue::sparePool()
{
    static thread_local std::vector<std::unique_ptr<Block>> pool;
    return pool;
}

ByteQueue::~ByteQueue()
{
    clear();
}

std::unique_ptr<ByteQueue::Block> ByteQueue::takeBlock()
{
    auto& spare = sparePool();
    if (spare.empty())
        return std::make_unique<Block>();
    auto block = std::move(spare.back());
    spare.pop_back();
    // A spare block still carries the offsets of its last use.
    block->begin = block->end = 0;
    return block;
}

void ByteQueue::recycle(std::unique_ptr<Block> block)
{
    // When the pool is full, the block is freed with its pointer instead.
    if (sparePool().size() < maxSpareBlocks)
        sparePool().push_back(std::move(block));
}

void ByteQueue::append(const char* data, std::size_t len)
{
    while (len > 0) {
        if (blocks_.empty() || blocks_.back()->end == blockSize)
            blocks_.push_back(takeBlock());
        Block& tail = *blocks_.back();
        // With 10 bytes free in the tail and 15 to add, this pass copies 10 and the next puts 5 in
        // another block.
        const std::size_t n = std::min(len, blockSize - tail.end);
        std::memcpy(tail.bytes.get() + tail.end, data, n);
        tail.end += n;
        data += n;
        len -= n;
        size_ += n;
    }
    peak_ = std::max(peak_, size_);
}

std::size_t ByteQueue::appendFrom(std::size_t max,
                                  const std::function<std::size_t(char*, std::size_t)>& produce)
{
    if (max == 0)
        return 0;
    if (blocks_.empty() || blocks_.back()->end == blockSize)
        blocks_.push_back(takeBlock());
    Block& tail = *blocks_.back();
    const std::size_t space = std::min(max, blockSize - tail.end);
    // produce sees only the space left in one block, so a call may add less than max and callers
    // loop for more. Capping its answer keeps end inside the block.
    const std::size_t n = std::min(produce(tail.bytes.get() + tail.end, space), space);
    tail.end += n;
    size_ += n;
    peak_ = std::max(peak_, size_);
    // Only a block just taken can be empty here, when produce made nothing.
    if (tail.end == tail.begin) {
        recycle(std::move(blocks_.back()));
        blocks_.pop_back();
    }
    return n;
}

std::size_t ByteQueue::read(char* dst, std::size_t max)
{
    std::size_t done = 0;
    while (done < max && !blocks_.empty()) {
        Block& head = *blocks_.front();
        const std::size_t n = std::min(max - done, head.end - head.begin);
        std::memcpy(dst + done, head.bytes.get() + head.begin, n);
        head.begin += n;
        done += n;
        if (head.begin == head.end) {
            recycle(std::move(blocks_.front()));
            blocks_.pop_front();
        }
    }
    size_ -= done;
    return done;
}

const char* ByteQueue::front(std::size_t& length) const
{
    if (blocks_.empty()) {
        length = 0;
        return nullptr;
    }
    const Block& head = *blocks_.front();
    length = head.end - head.begin;
    // The pointer survives appends, which never move a block's bytes, but not the read, drop or
    // clear that empties the block.
    return head.bytes.get() + head.begin;
}

void ByteQueue::drop(std::size_t len)
{
    // Asking for more than is queued just empties the queue.
    while (len > 0 && !blocks_.empty()) {
        Block& head = *blocks_.front();
        const std::size_t n = std::min(len, head.end - head.begin);
        head.begin += n;
        len -= n;
        size_ -= n;
        if (head.begin == head.end) {
            recycle(std::move(blocks_.front()));
            blocks_.pop_front();
        }
    }
}

void ByteQueue::clear()
{
    while (!blocks_.empty()) {
        recycle(std::move(blocks_.front()));
        blocks_.pop_front();
    }
    size_ = 0;
}

} // namespace korva::platform
