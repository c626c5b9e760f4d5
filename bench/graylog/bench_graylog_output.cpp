// Cost per record of the log-server output: building the document and sending
// one datagram under the hook's lock, with 1 and 4 threads logging at once.
// The logger's flood guard bounds real traffic far below these rates; this
// measures what one record costs the thread that logs it.
#include "flog/flog.h"
#include "graylog/graylog_output.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A bound socket that never reads: datagrams go to a real port on loopback
// and the kernel drops what does not fit, as a busy server would.
struct sink {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;
    sink()
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~sink() { ::close(fd); }
};

sink& theSink()
{
    static sink s;
    return s;
}

graylog_output& theHook()
{
    static std::unique_ptr<graylog_output> hook = [] {
        auto h = std::make_unique<graylog_output>("127.0.0.1", theSink().port, "zediva", "bench");
        h->setEnabled(true);
        return h;
    }();
    return *hook;
}

void BM_GraylogRecord(benchmark::State& state)
{
    graylog_output& hook = theHook();
    int i = 0;
    for (auto _ : state) {
        flog::record r(&hook, flog::level::info, __FILE__, __LINE__, FLOG_FUNC);
        r << "participant joined the room" << flog::make_field("room", std::string("r-1234"))
          << flog::make_field("participants", ++i) << flog::make_field("ratio", 0.25);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_GraylogRecord)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
