// What the framing costs on top of parsing, for both framings:
// (a) 10,000 small frames delivered in one read, taken out in one loop;
// (b) 2 MB relay-sized frames arriving in 16 KiB reads (the TLS record size),
//     the reader trying after every read.
// The ceiling is the bare ParseFromArray of the same bodies. Figures are MB/s
// of body bytes; "ratio" is framed/bare (1.0 = the framing is free). The
// one-frame-at-a-time extraction is shown beside the cursor for case (a),
// since removing each frame from the front is quadratic in the frame count.
// In case (b) the framed run parses a body that was just appended and is still
// in cache, while the bare run walks the whole corpus; a ratio above 1 there
// means the reader adds nothing measurable.
#include "wire/frame_cursor.h"
#include "wire/utils_protobuf.h"

#include "clientService/clientService.pb.h"
#include "marlix/marlixMain.pb.h"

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

// Best of several rounds, in seconds.
double best(int rounds, const std::function<double()>& once)
{
    double b = 1e30;
    for (int i = 0; i < rounds; ++i)
        b = std::min(b, once());
    return b;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The relay reuses one message for every frame, the event stream takes a
// fresh one per frame; framed and bare runs do the same as their reader.
template <typename Msg> constexpr bool reusesMessage = std::is_same<Msg, marlix::MarlixMsgFromServer>::value;

template <typename Msg> double bare(const Corpus& c)
{
    Msg reused;
    const auto t0 = Clock::now();
    for (const auto& [off, size] : c.bodies) {
        Msg fresh;
        Msg& m = reusesMessage<Msg> ? reused : fresh;
        if (!m.ParseFromArray(c.stream.constData() + off, size))
            std::abort();
    }
    return seconds(t0, Clock::now());
}

// Case (a): the whole stream in the buffer at once.
template <typename Msg> double framedOneRead(const Corpus& c, bool varint, bool cursor)
{
    QByteArray buffer(c.stream.constData(), c.stream.size());
    std::size_t n = 0;
    const auto t0 = Clock::now();
    if (cursor) {
        utils::FrameCursor cur(buffer);
        for (;;) {
            Msg m;
            if (!(varint ? cur.extractProtobufMsg(m) : cur.extractMsg(m)))
                break;
            ++n;
        }
    } else {
        for (;;) {
            Msg m;
            if (!(varint ? utils::extractProtobufMsg(buffer, m) : utils::extractMsg(buffer, m)))
                break;
            ++n;
        }
    }
    const double s = seconds(t0, Clock::now());
    if (n != c.bodies.size())
        std::abort();
    return s;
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
            for (;;) {
                Msg fresh;
                Msg& m = reusesMessage<Msg> ? reused : fresh;
                if (!(varint ? cur.extractProtobufMsg(m) : cur.extractMsg(m)))
                    break;
                ++n;
            }
        }
        const auto t1 = Clock::now();
        arrival += seconds(a0, t0);
        reader += seconds(t0, t1);
    }
    if (n != c.bodies.size())
        std::abort();
    return { reader, arrival };
}

void row(const char* name, std::uint64_t bytes, double framed, double bareS, const char* note = "")
{
    const double mbFramed = bytes / framed / 1e6, mbBare = bytes / bareS / 1e6;
    std::printf(
        "%-44s framed %9.1f MB/s   bare %9.1f MB/s   ratio %.2f %s\n", name, mbFramed, mbBare, bareS / framed, note);
}

} // namespace

int main()
{
    const int rounds = 7;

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
    const double bareEv = best(rounds, [&] { return bare<Ev>(ev4); });
    row("4-byte, cursor", ev4.bodyBytes, best(rounds, [&] { return framedOneRead<Ev>(ev4, false, true); }), bareEv);
    row("4-byte, one frame at a time", ev4.bodyBytes, best(3, [&] { return framedOneRead<Ev>(ev4, false, false); }),
        bareEv, "(removes each frame from the front)");
    const double barePing = best(rounds, [&] { return bare<Relay>(pingV); });
    row("varint, cursor", pingV.bodyBytes, best(rounds, [&] { return framedOneRead<Relay>(pingV, true, true); }),
        barePing);
    row("varint, one frame at a time", pingV.bodyBytes,
        best(3, [&] { return framedOneRead<Relay>(pingV, true, false); }), barePing,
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
        const double bareS = varint ? best(rounds, [&] { return bare<Relay>(*corpus); })
                                    : best(rounds, [&] { return bare<Ev>(*corpus); });
        double arrival = 0;
        const double framed = best(rounds, [&] {
            const auto r = varint ? framedChunked<Relay>(*corpus, true, 16 * 1024)
                                  : framedChunked<Ev>(*corpus, false, 16 * 1024);
            arrival = r.second;
            return r.first;
        });
        row(name, corpus->bodyBytes, framed, bareS);
        std::printf("%-44s appending the reads to the buffer: %.1f MB/s (socket side, not timed above)\n", "",
            corpus->bodyBytes / arrival / 1e6);
    }
    return 0;
}
