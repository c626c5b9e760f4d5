/*
 * Keeps one byte total for all shares and the number of shares that hold something. add and remove
 * move a share's own count along with these, and overPart and tight compare them without a lock.
 */
#include "codec/decode_memory.h"

#include <algorithm>

DecodeMemory::DecodeMemory(qint64 limitBytes)
    : limit_(limitBytes)
{
}

std::shared_ptr<DecodeMemory> DecodeMemory::process()
{
    static const auto memory = std::make_shared<DecodeMemory>(processLimitBytes);
    return memory;
}

std::shared_ptr<DecodeMemory::Share> DecodeMemory::share()
{
    return std::make_shared<Share>(shared_from_this());
}

DecodeMemory::Share::Share(std::shared_ptr<DecodeMemory> memory)
    : memory_(std::move(memory))
{
}

DecodeMemory::Share::~Share()
{
    remove(bytes_);
}

void DecodeMemory::Share::add(qint64 bytes)
{
    if (bytes <= 0)
        return;
    // fetch_add returns the count before the addition, so only the step up from zero makes a new
    // holder.
    if (bytes_.fetch_add(bytes) == 0)
        ++memory_->holders_;
    memory_->total_ += bytes;
}

void DecodeMemory::Share::remove(qint64 bytes)
{
    if (bytes <= 0)
        return;
    memory_->total_ -= bytes;
    if (bytes_.fetch_sub(bytes) == bytes)
        --memory_->holders_;
}

bool DecodeMemory::Share::overPart() const
{
    if (!tight())
        return false;
    // With a limit of 512 MiB and four holders, a part is 128 MiB.
    return bytes_ > memory_->limit_.load() / std::max(1, memory_->holders_.load());
}

bool DecodeMemory::Share::tight() const
{
    return memory_->total_ > memory_->limit_;
}
