// What the framing costs on top of parsing, for both framings:
// (a) 10,000 small frames delivered in one read, taken out in one loop;
// (b) 2 MB relay-sized frames arriving in 16 KiB reads (the TLS record size),
//     the reader trying after every read.
// The ceiling is the bare ParseFromArray of the same bodies. Figures are MB/s
// of body bytes; "ratio" is framed/bare (1.0 = the framing is free). The
// one-frame-at-a-time extraction is shown beside the cursor for case (a),
// since removing each frame from the front is quadratic in the frame count.
// In case (b) both sides parse each body right after its last read was
// appended, from the same buffer, so both find it in cache. Both sides take a
// message per frame as their reader does (the relay reuses one). Framed and
// bare runs alternate which goes first; a round of case (a) is 20 passes over
// the frames; figures are medians of the rounds and the ratio the median of
// the rounds' ratios.
#include "bench_figures.h"
#include "wire/frame_cursor.h"
#include "wire/utils_protobuf.h"

#include "clientService/clientService.pb.h"
#include "marlix/marlixMain.pb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Corpus {
    QByteArray stream; // every frame back to back
    std::vector<std::pair<int, int>> bodies; // offset and size of each body in `stream`
    std::uint64_t bodyBytes = 0;
};

template <typename Msg> Corpus makeCorpus(const std::vector<Msg>& msgs, bool varint)
{
    Corpus c;
    for (const auto& m : msgs) {
        QByteArray frame;
        const bool ok = varint ? utils::serializeProtobufMsg(frame, m) : utils::serializeMsg(frame, m);
        if (!ok)
            std::abort();
        const int body = static_cast<int>(m.ByteSizeLong());
        c.bodies.emplace_back(c.stream.size() + frame.size() - body, body);
        c.stream += frame;
        c.bodyBytes += body;
    }
    return c;
}

struct Pair {
    double framed;
    double bare;
    double ratio; // bare time / framed time: framed speed as a share of bare speed
};

// Runs both sides `rounds` times, alternating which goes first; medians.
Pair sideBySide(int rounds, const std::function<double()>& framed, const std::function<double()>& bare)
{
    std::vector<double> f, b, r;
    for (int i = 0; i < rounds; ++i) {
        double x = 0, y = 0;
        if (i % 2 == 0) {
            x = framed();
            y = bare();
        } else {
            y = bare();
            x = framed();
        }
        f.push_back(x);
        b.push_back(y);
        r.push_back(y / x);
    }
    return { bench::median(f), bench::median(b), bench::median(r) };
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The relay reuses one message for every frame, the event stream takes a
// fresh one per frame; framed and bare runs do the same as their reader.
template <typename Msg> constexpr bool reusesMessage = std::is_same<Msg, marlix::MarlixMsgFromServer>::value;

// Calls `use` with the message the reader would take for the next frame.
template <typename Msg, typename Use> bool withMessage(Msg& reused, Use&& use)
{
    if constexpr (reusesMessage<Msg>) {
        return use(reused);
    } else {
        Msg fresh;
        return use(fresh);
    }
}

// A round of case (a) makes passes over the corpus so that it lasts tens of
// milliseconds: one pass is about a millisecond, within the reach of a single
// preemption on a shared machine. The quadratic one-frame-at-a-time reader is
// slow enough with one pass.
constexpr int cursorPasses = 20;

template <typename Msg> double bare(const Corpus& c, int passes)
{
    double total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        Msg reused;
        const auto t0 = Clock::now();
        for (const auto& [off, size] : c.bodies) {
            if (!withMessage(reused, [&](Msg& m) { return m.ParseFromArray(c.stream.constData() + off, size); }))
                std::abort();
        }
        total += seconds(t0, Clock::now());
    }
    return total;
}

// Case (a): the whole stream in the buffer at once. Each pass starts from its
// own copy of the stream (not timed), as the reader would find a fresh read.
template <typename Msg> double framedOneRead(const Corpus& c, bool varint, bool cursor, int passes)
{
    double total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        QByteArray buffer(c.stream.constData(), c.stream.size());
        // The reader's buffer shares the socket's read, which the socket side
        // releases: the cursor only drops its reference, as here. (Removing
        // frames one by one copies a shared buffer, so that reader owns it.)
        const QByteArray read = cursor ? buffer : QByteArray();
        std::size_t n = 0;
        Msg reused;
        const auto t0 = Clock::now();
        if (cursor) {
            utils::FrameCursor cur(buffer);
            while (withMessage(reused, [&](Msg& m) { return varint ? cur.extractProtobufMsg(m) : cur.extractMsg(m); }))
                ++n;
        } else {
            while (withMessage(reused,
                [&](Msg& m) { return varint ? utils::extractProtobufMsg(buffer, m) : utils::extractMsg(buffer, m); }))
                ++n;
        }
        total += seconds(t0, Clock::now());
        if (n != c.bodies.size())
            std::abort();
    }
    return total;
}

// Case (b): the stream arrives in `chunk`-byte reads. Only the reader's work is
// timed; the appends are the socket's and reported separately.
template <typename Msg> std::pair<double, double> framedChunked(const Corpus& c, bool varint, int chunk)
{
    QByteArray buffer;
    std::size_t n = 0;
    double reader = 0, arrival = 0;
    Msg reused;
    for (int pos = 0; pos < c.stream.size(); pos += chunk) {
        const auto a0 = Clock::now();
        buffer.append(c.stream.constData() + pos, std::min(chunk, c.stream.size() - pos));
        const auto t0 = Clock::now();
        {
            utils::FrameCursor cur(buffer);
            while (withMessage(reused, [&](Msg& m) { return varint ? cur.extractProtobufMsg(m) : cur.extractMsg(m); }))
                ++n;
        }
        const auto t1 = Clock::now();
        arrival += seconds(a0, t0);
        reader += seconds(t0, t1);
    }
    if (n != c.bodies.size())
        std::abort();
    return { reader, arrival };
}

// Case (b), the ceiling: the same reads appended to a buffer, and each body
// parsed in place as soon as it is complete, without the reader.
template <typename Msg> double bareChunked(const Corpus& c, int chunk)
{
    QByteArray buffer;
    std::size_t next = 0;
    int consumed = 0; // stream offset of buffer[0]
    double parse = 0;
    Msg reused;
    for (int pos = 0; pos < c.stream.size(); pos += chunk) {
        buffer.append(c.stream.constData() + pos, std::min(chunk, c.stream.size() - pos));
        while (next < c.bodies.size()) {
            const auto [off, size] = c.bodies[next];
            if (off + size > consumed + buffer.size())
                break;
            const auto t0 = Clock::now();
            if (!withMessage(
                    reused, [&](Msg& m) { return m.ParseFromArray(buffer.constData() + (off - consumed), size); }))
                std::abort();
            parse += seconds(t0, Clock::now());
            const int end = off + size - consumed;
            buffer.remove(0, end);
            consumed += end;
            ++next;
        }
    }
    if (next != c.bodies.size())
        std::abort();
    return parse;
}

void row(const char* name, std::uint64_t bytes, const Pair& p, const char* note = "")
{
    const double mbFramed = bytes / p.framed / 1e6, mbBare = bytes / p.bare / 1e6;
    std::printf("%-44s framed %9.1f MB/s   bare %9.1f MB/s   ratio %.2f %s\n", name, mbFramed, mbBare, p.ratio, note);
}

} // namespace

int main()
{
    const int rounds = 11;

    // (a) small frames: event-stream replies and relay pings of about 50 bytes.
    std::vector<clientService::TCPServerEvent> events(10000);
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto* r = events[i].mutable_replyinfo();
        r->set_requestid("abcdefghijklmnopqrst/" + std::to_string(i));
        r->set_statuscode(common::PONG);
        r->set_statusmessage("pong from the test");
    }
    std::vector<marlix::MarlixMsgFromServer> pings(10000);
    for (std::size_t i = 0; i < pings.size(); ++i) {
        auto* p = pings[i].mutable_ping();
        p->set_type(marlix::PONG);
        p->set_clienttimestamp(1500000000000 + std::int64_t(i));
        p->set_marlixtimestamp(42 + std::int64_t(i));
        p->set_payload(std::string(24, char(i)));
    }
    const Corpus ev4 = makeCorpus(events, false);
    const Corpus pingV = makeCorpus(pings, true);
    std::printf("(a) %zu small frames in one read, average body %.0f bytes\n", events.size(),
        double(ev4.bodyBytes) / events.size());
    using Ev = clientService::TCPServerEvent;
    using Relay = marlix::MarlixMsgFromServer;
    row("4-byte, cursor", ev4.bodyBytes * cursorPasses,
        sideBySide(
            rounds, [&] { return framedOneRead<Ev>(ev4, false, true, cursorPasses); },
            [&] { return bare<Ev>(ev4, cursorPasses); }));
    row("4-byte, one frame at a time", ev4.bodyBytes,
        sideBySide(
            3, [&] { return framedOneRead<Ev>(ev4, false, false, 1); }, [&] { return bare<Ev>(ev4, 1); }),
        "(removes each frame from the front)");
    row("varint, cursor", pingV.bodyBytes * cursorPasses,
        sideBySide(
            rounds, [&] { return framedOneRead<Relay>(pingV, true, true, cursorPasses); },
            [&] { return bare<Relay>(pingV, cursorPasses); }));
    row("varint, one frame at a time", pingV.bodyBytes,
        sideBySide(
            3, [&] { return framedOneRead<Relay>(pingV, true, false, 1); }, [&] { return bare<Relay>(pingV, 1); }),
        "(removes each frame from the front)");

    // (b) large frames: the biggest body the varint framing allows.
    std::vector<Relay> frames(16);
    std::vector<Ev> bigEvents(16);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].mutable_videoframe()->set_framenumber(std::uint32_t(i));
        frames[i].mutable_videoframe()->set_videodata(std::string(utils::kMaxVarintMsgSize - 16, char(i)));
        bigEvents[i].mutable_chatmessage()->set_text(std::string(utils::kMaxVarintMsgSize - 16, 'a' + char(i % 26)));
    }
    const Corpus bigV = makeCorpus(frames, true);
    const Corpus big4 = makeCorpus(bigEvents, false);
    std::printf("\n(b) %zu frames of %.2f MB in 16 KiB reads\n", frames.size(), double(bigV.bodies[0].second) / 1e6);
    for (const auto& [name, corpus, varint] :
        { std::tuple<const char*, const Corpus*, bool> { "varint (relay video frames)", &bigV, true },
            std::tuple<const char*, const Corpus*, bool> { "4-byte (event frames)", &big4, false } }) {
        const int chunk = 16 * 1024;
        double arrival = 0;
        const Pair p = sideBySide(
            rounds,
            [&] {
                const auto r
                    = varint ? framedChunked<Relay>(*corpus, true, chunk) : framedChunked<Ev>(*corpus, false, chunk);
                arrival = r.second;
                return r.first;
            },
            [&] { return varint ? bareChunked<Relay>(*corpus, chunk) : bareChunked<Ev>(*corpus, chunk); });
        row(name, corpus->bodyBytes, p);
        std::printf("%-44s appending the reads to the buffer: %.1f MB/s (socket side, not timed above)\n", "",
            corpus->bodyBytes / arrival / 1e6);
    }
    return 0;
}
