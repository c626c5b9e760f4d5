#pragma once

#include "codec/cpu_budget.h"
#include "codec/decode_memory.h"

#include <atomic>
#include <memory>

// What one stream's decoders may take together: a core, averaged over a few
// seconds, in CPU time of the decoder threads. A sender decides how dear its
// frames are to decode, so they are charged what decoding them took, whatever
// size they say. A stream is decoded on one slot at a time, and a stream of
// 3840x2160 at 30 a second (about 0.7 of a core for VP8 here) must be decoded
// whole on a slower machine too, so one core is as little as a stream may
// have; what it holds is a stream decoded more than once at a time (shown
// through several decoders, one per participant that announces it, or a
// decoder that still works while its successor starts). Past it the decoders
// wait, and the stream is read no faster than they take frames: nothing is
// dropped. It also holds the stream's part of what all streams' decoders
// hold in memory. Shared by a stream's decoders; any thread.
class DecodeBudget : public CpuBudget {
public:
    static constexpr double streamCores = 1;
    static constexpr double streamWindowSeconds = 5;

    explicit DecodeBudget(clock_fn clock = {}, std::shared_ptr<DecodeMemory> memory = DecodeMemory::process())
        : CpuBudget(streamCores, streamWindowSeconds, std::move(clock))
        , memory_(memory->share())
    {
    }

    // The frames waiting for the stream's decoders and their pictures.
    const std::shared_ptr<DecodeMemory::Share>& memory() const { return memory_; }

    void countDecoded() { ++decoded_; }
    void countWait() { ++waits_; }
    // Frames decoded so far, and how often a decoder had to wait for room.
    int decoded() const { return decoded_; }
    int waits() const { return waits_; }

private:
    const std::shared_ptr<DecodeMemory::Share> memory_;
    std::atomic<int> decoded_ { 0 };
    std::atomic<int> waits_ { 0 };
};
