// The main-thread cost of the participant model and of chat text:
// (a) a join burst: 1,000 new participants, each announcing 3 streams, applied
//     to the participant model (aim: well under 100 ms for the burst);
// (b) updates of known participants (a new name and a stream turning active),
//     which re-choose streams and change rows, in rooms of 10, 100 and 1,000:
//     the cost per update must not grow with the room ("ratio" to the room of 10);
// (c) a roster of participants without audio taken in with the voice client
//     listening to the mute set, 3,000 against 12,000: main-thread CPU must
//     grow linearly (4x the participants, "ratio" near 4);
// (d) one 100 kB chat message turned into HTML (aim: under 10 ms), as prose
//     with links and as one run of letters, the case a backtracking link
//     pattern needs quadratic time for. For scale, the pattern itself is
//     timed on a run of 20,000 letters.
// Sizes compared with each other run by turns, alternating which goes first;
// figures are medians of the rounds, the join burst the best of them.
#include "bench_figures.h"
#include "models/chat_msg.h"
#include "models/user.h"
#include "models/user_model.h"
#include "types/meta_types.h"
#include "utils/constants.h"
#include "voice/ts3_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs once(size) for every size in every round, forwards in even rounds and
// backwards in odd ones; the median per size.
std::map<int, double> byTurns(int rounds, std::vector<int> sizes, const std::function<double(int)>& once)
{
    std::map<int, std::vector<double>> all;
    for (int r = 0; r < rounds; ++r) {
        std::vector<int> order = sizes;
        if (r % 2)
            std::reverse(order.begin(), order.end());
        for (int size : order)
            all[size].push_back(once(size));
    }
    std::map<int, double> out;
    for (auto& [size, values] : all)
        out[size] = bench::median(values);
    return out;
}

double best(int rounds, const std::function<double()>& once)
{
    double b = 1e30;
    for (int i = 0; i < rounds; ++i)
        b = std::min(b, once());
    return b;
}

QList<MediaStreamInfo> streamsOf(int n, bool active)
{
    const QString id = QString::number(n);
    return { MediaStreamInfo(QStringLiteral("v") + id, QUrl(QStringLiteral("relay://relay.test/v") + id),
                 StreamType::VideoFace, StreamDir::Downstream, active),
        MediaStreamInfo(QStringLiteral("s") + id, QUrl(QStringLiteral("relay://relay.test/s") + id),
            StreamType::VideoScreen, StreamDir::Downstream, false),
        MediaStreamInfo(QStringLiteral("a") + id, QUrl(QStringLiteral("ts://voice.test:9987/pw") + id),
            StreamType::Audio, StreamDir::Downstream, true) };
}

UserInfo infoOf(int n, const char* prefix)
{
    UserInfo info;
    info.name = QString::fromLatin1(prefix) + QString::number(n);
    info.city = QStringLiteral("Graz");
    info.initials = QStringLiteral("PP");
    info.subroomId = User::lobbyId();
    info.state = UserState::Connected;
    return info;
}

QString idOf(int n)
{
    return QStringLiteral("user-") + QString::number(n);
}

// Seconds per update in a room of `roomSize`, over `updates` updates that
// each rename one of the first `touched` participants and switch its camera stream.
double updateCost(int roomSize, int updates, int touched)
{
    UserModel model;
    for (int i = 0; i < roomSize; ++i)
        model.userUpdate(idOf(i), infoOf(i, "P"), streamsOf(i, false));
    const double s = seconds([&] {
        for (int u = 0; u < updates; ++u) {
            const int i = u % touched;
            const bool second = (u / touched) % 2 == 0;
            model.userUpdate(idOf(i), infoOf(i, second ? "Q" : "P"), streamsOf(i, second));
        }
    });
    model.clearUsers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return s / updates;
}

// Main-thread CPU seconds to take in a roster of n participants without
// audio (all muted) while the voice client receives the mute set, until the
// voice client holds the whole set.
double rosterCpu(TS3Client& voice, int n)
{
    UserModel model;
    QObject::connect(&model, &UserModel::mutedUsersChanged, &voice, &TS3Client::userMuteList);
    const QList<MediaStreamInfo> noAudio;
    const double start = threadCpuSeconds();
    for (int i = 0; i < n; ++i)
        model.userUpdate(idOf(i), infoOf(i, "R"), noAudio);
    QElapsedTimer wait;
    wait.start();
    while (voice.muteList().size() != n && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double cpu = threadCpuSeconds() - start;
    model.clearUsers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return cpu;
}

QString prose100k()
{
    const QString sentence
        = QStringLiteral("Meeting notes: see https://wiki.example.com/team/notes?id=42#today and www.example.org, "
                         "mail bob@example.com <soon> & \"thanks\"\n");
    QString text;
    while (text.size() < 100000)
        text += sentence;
    text.truncate(100000);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerSharedMetaTypes();
    const int n = 1000;
    const int rounds = 5;

    double join = 0;
    for (int r = 0; r < rounds; ++r) {
        UserModel model;
        const double j = seconds([&] {
            for (int i = 0; i < n; ++i)
                model.userUpdate(idOf(i), infoOf(i, "P"), streamsOf(i, false));
        });
        join = join == 0 ? j : std::min(join, j);
        model.clearUsers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("participant join burst: %d participants x 3 streams: %.2f ms total, %.1f us per join\n", n, join * 1e3,
        join * 1e6 / n);

    const auto update = byTurns(rounds, { 10, 100, 1000 }, [&](int room) { return updateCost(room, n, room); });
    for (const auto& [room, cost] : update)
        std::printf("participant update in a room of %5d:   %6.1f us per update   ratio %.2f\n", room, cost * 1e6,
            cost / update.at(10));
    // The same updates of 10 participants in rooms of 10 and 1000: what the
    // room's size costs apart from touching more objects (memory, not work).
    const auto hot = byTurns(rounds, { 10, 1000 }, [&](int room) { return updateCost(room, n, 10); });
    std::printf("10 participants updated, room of 1000 against 10:            ratio %.2f\n", hot.at(1000) / hot.at(10));
    std::printf("update against join (room of 1000):       ratio %.2f\n", update.at(1000) / (join / n));

    TS3Client voice;
    const auto roster = byTurns(3, { 3000, 12000 }, [&](int size) { return rosterCpu(voice, size); });
    std::printf("roster without audio, main-thread CPU:   3000: %.1f ms   12000: %.1f ms   ratio %.2f\n",
        roster.at(3000) * 1e3, roster.at(12000) * 1e3, roster.at(12000) / roster.at(3000));

    const QString prose = prose100k();
    const QString letters(100000, QLatin1Char('a'));
    int sink = 0;
    const double proseTime = best(rounds, [&] { return seconds([&] { sink += ChatMsg::textToHtml(prose).size(); }); });
    const double lettersTime
        = best(rounds, [&] { return seconds([&] { sink += ChatMsg::textToHtml(letters).size(); }); });
    std::printf("chat 100 kB prose with links to HTML:    %.2f ms per message\n", proseTime * 1e3);
    std::printf("chat 100 kB run of letters to HTML:      %.2f ms per message\n", lettersTime * 1e3);

    const QString run20k(20000, QLatin1Char('a'));
    const double regexTime = seconds([&] { sink += constants::linkRegex.globalMatch(run20k).hasNext() ? 1 : 0; });
    const double ours20k = best(rounds, [&] { return seconds([&] { sink += ChatMsg::textToHtml(run20k).size(); }); });
    std::printf("20,000 letters: link pattern %.2f ms, HTML conversion %.3f ms (ratio %.0f)\n", regexTime * 1e3,
        ours20k * 1e3, regexTime / ours20k);
    return sink == 0 ? 1 : 0;
}
