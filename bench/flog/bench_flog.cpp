// Records per second through the logger into the file output, against
// spdlog's basic file sink writing the very same lines (flushed per line, as
// ours are), with 1 and 8 threads; and the cost of a debug statement below the
// logger's level. The two sides run by turns, alternating which goes first,
// and the figures are the medians of the rounds; "ratio" is the median of the
// rounds' ours/spdlog.
#include "bench_figures.h"
#include "flog/file_hook.h"
#include "flog/flog.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

int recordsPerThread()
{
    const char* n = std::getenv("BENCH_FLOG_RECORDS");
    return n ? std::atoi(n) : 50000;
}

constexpr int kRounds = 7;

template <typename F> double runThreads(int threads, int perThread, F f)
{
    std::vector<std::thread> pool;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < perThread; ++i)
                f(t, i);
        });
    while (ready.load() < threads)
        std::this_thread::yield();
    const auto start = clock_type::now();
    go = true;
    for (auto& th : pool)
        th.join();
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    return double(threads) * perThread / seconds;
}

// A clock that jumps a second per reading: the flood guard runs its check on
// every record but never throttles, so the whole path is measured.
std::chrono::milliseconds racingClock()
{
    static std::atomic<long long> now { 0 };
    return std::chrono::milliseconds(now.fetch_add(1000, std::memory_order_relaxed));
}

double flogRate(const QString& dir, int threads, int perThread)
{
    const std::string path = (dir + QStringLiteral("/flog-%1.log").arg(threads)).toStdString();
    QFile::remove(QString::fromStdString(path));
    flog::logger log(racingClock);
    log.addHook(std::make_unique<flog::file_hook>("fileout", path));
    return runThreads(threads, perThread, [&log](int t, int i) {
        log.info(__FILE__, __LINE__, "bench") << "record" << flog::make_field("t", t) << flog::make_field("i", i);
    });
}

double spdlogRate(const QString& dir, int threads, int perThread)
{
    const std::string path = (dir + QStringLiteral("/spdlog-%1.log").arg(threads)).toStdString();
    QFile::remove(QString::fromStdString(path));
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    spdlog::logger log("bench", sink);
    log.set_pattern("INFO[%Y-%m-%d %H:%M:%S] %v");
    log.flush_on(spdlog::level::info);
    // the same bytes as our line: "record", the padding to column 82, the fields
    const std::string pad(81 - (25 + 1 + 6 + 1), ' ');
    return runThreads(
        threads, perThread, [&log, &pad](int t, int i) { log.info("record {}func=bench t={} i={}", pad, t, i); });
}

double droppedDebugNs(int n)
{
    flog::global().setLevel(flog::level::info);
    volatile int sink = 0;
    const auto start = clock_type::now();
    for (int i = 0; i < n; ++i)
        FLOG_DEBUG << "frame " << i << flog::make_field("size", std::string(64, 'x')) << flog::make_field("i", i);
    sink = sink + 1;
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / n;
}

double builtThenDroppedDebugNs(int n)
{
    flog::logger log;
    const auto start = clock_type::now();
    for (int i = 0; i < n; ++i)
        log.debug(__FILE__, __LINE__, "bench")
            << "frame " << i << flog::make_field("size", std::string(64, 'x')) << flog::make_field("i", i);
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / n;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const int perThread1 = recordsPerThread();
    std::printf("%-44s %14s %14s %8s\n", "file output, records/s", "flog", "spdlog", "ratio");
    for (int threads : { 1, 8 }) {
        const int perThread = threads == 1 ? perThread1 : perThread1 / threads;
        std::vector<double> ours, theirs, ratios;
        for (int round = 0; round < kRounds; ++round) {
            double a = 0, b = 0;
            if (round % 2 == 0) {
                a = flogRate(dir.path(), threads, perThread);
                b = spdlogRate(dir.path(), threads, perThread);
            } else {
                b = spdlogRate(dir.path(), threads, perThread);
                a = flogRate(dir.path(), threads, perThread);
            }
            ours.push_back(a);
            theirs.push_back(b);
            ratios.push_back(a / b);
        }
        std::printf("%-44s %14.0f %14.0f %8.2f\n", (std::to_string(threads) + " thread(s)").c_str(),
            bench::median(ours), bench::median(theirs), bench::median(ratios));
    }
    const int n = 10000000;
    std::printf("%-44s %14.2f ns\n", "debug statement below the level (macro)", droppedDebugNs(n));
    std::printf("%-44s %14.2f ns\n", "debug record built, dropped by the logger", builtThenDroppedDebugNs(n / 10));

    // Both files must hold the same lines apart from the time.
    QFile ours(dir.path() + "/flog-1.log"), theirs(dir.path() + "/spdlog-1.log");
    if (ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly)) {
        QList<QByteArray> a = ours.readAll().split('\n').mid(4, 3), b = theirs.readAll().split('\n').mid(0, 3);
        for (int i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i].mid(25) != b[i].mid(25)) {
                std::fprintf(stderr, "lines differ:\n%s\n%s\n", a[i].constData(), b[i].constData());
                return 1;
            }
        }
    }
    return 0;
}
