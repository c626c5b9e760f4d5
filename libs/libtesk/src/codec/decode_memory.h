#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// What the decoders of all streams hold together: the encoded frames that
// wait for a decoder and the memory of the pictures made of them. Each
// stream's part is bounded on its own, but a 3840x2400 flood holds up to some
// 90 MB of it (8 frames waiting, up to six pictures of 13.8 MB), and nothing
// bounded the streams together. The decoders' own reference pictures (libvpx
// keeps about 58 MB for a 3840x2400 VP8 stream) are not counted here.
// Past the bound the dearest streams are held first: a stream that holds
// more than its equal part of the bound takes one frame at a time, and no
// stream keeps spare picture buffers, until the total is back under it.
// A stream that holds its part or less goes on as before, so a cheap stream
// beside floods loses nothing. Any thread.
class DecodeMemory : public std::enable_shared_from_this<DecodeMemory> {
public:
    // About what six streams of 3840x2160 hold at most with their frames
    // and pictures in flight.
    static constexpr qint64 processLimitBytes = 512LL * 1024 * 1024;

    // One stream's part, shared by the stream's decoders and their pictures;
    // it outlives them while a picture of theirs is still shown.
    class Share {
    public:
        explicit Share(std::shared_ptr<DecodeMemory> memory);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        void add(qint64 bytes);
        void remove(qint64 bytes);
        qint64 bytes() const { return bytes_; }
        // The process is past its bound and this stream holds more than its
        // part: it takes no further frame while one waits.
        bool overPart() const;
        // The process is past its bound: keep nothing spare.
        bool tight() const;

    private:
        std::shared_ptr<DecodeMemory> memory_;
        std::atomic<qint64> bytes_ { 0 };
    };

    // Made with make_shared: each share keeps its account.
    explicit DecodeMemory(qint64 limitBytes);
    // The process's account, for every stream the client shows.
    static std::shared_ptr<DecodeMemory> process();

    qint64 limit() const { return limit_; }
    // Tests lower the bound to see it at work with a few streams.
    void setLimit(qint64 bytes) { limit_ = bytes; }
    qint64 total() const { return total_; }
    // Streams that hold something now.
    int holders() const { return holders_; }
    std::shared_ptr<Share> share();

private:
    friend class Share;

    std::atomic<qint64> limit_;
    std::atomic<qint64> total_ { 0 };
    std::atomic<int> holders_ { 0 };
};
