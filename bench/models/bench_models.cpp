// The main-thread cost of the participant model and of chat text:
// (a) a join burst: 1,000 new participants, each announcing 3 streams, applied
//     to the participant model (aim: well under 100 ms for the burst);
// (b) 1,000 updates of those participants (a new name and a stream turning
//     active), which re-choose streams and change rows;
// (c) one 100 kB chat message turned into HTML (aim: under 10 ms), as prose
//     with links and as one run of letters, the case a backtracking link
//     pattern needs quadratic time for. For scale, the pattern itself is
//     timed on a run of 20,000 letters.
// Figures are the best of several rounds.
#include "models/chat_msg.h"
#include "models/user.h"
#include "models/user_model.h"
#include "types/meta_types.h"
#include "utils/constants.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    const double update = best(rounds, [&] {
        UserModel model;
        const double j = seconds([&] {
            for (int i = 0; i < n; ++i)
                model.userUpdate(QStringLiteral("user-") + QString::number(i), infoOf(i, "P"), streamsOf(i, false));
        });
        join = join == 0 ? j : std::min(join, j);
        const double u = seconds([&] {
            for (int i = 0; i < n; ++i)
                model.userUpdate(QStringLiteral("user-") + QString::number(i), infoOf(i, "Q"), streamsOf(i, true));
        });
        model.clearUsers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return u;
    });
    std::printf("participant join burst: %d participants x 3 streams: %.2f ms total, %.1f us per update\n", n,
        join * 1e3, join * 1e6 / n);
    std::printf("participant updates:    %d updates of known ids:    %.2f ms total, %.1f us per update\n", n,
        update * 1e3, update * 1e6 / n);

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
