// The main-thread cost of the automatic video grid:
// (a) the layout solver for 1..100 participants (a tenth of them VIPs) on ten
//     canvases, time per solve;
// (b) the grid item with a real participant model and view, 50 participants
//     joining one by one, each in a pass of the event loop of its own: time
//     per join, each being one refresh that creates one delegate item and
//     places all of them. Aim: the refresh with 50 tiles within one 60 Hz
//     frame.
// (c) the solver for rooms of 3,000 and 12,000 on the room view's grid of a
//     1280x800 window, without and with a VIP in a hundred;
// (d) the grid item taking in rosters of 3,000 and 12,000 (a VIP in ten, as
//     in (b)) in ten passes of the event loop, as a roster's burst reaches
//     it (the client's own roster of 12,000 comes in two or three).
// Figures are medians of several rounds; the ratios are against the frame
// budget and of 12,000 against 3,000 (4x is linear).
#include "bench_figures.h"
#include "grid/grid_logic.h"
#include "grid/video_auto_grid.h"
#include "models/user_model.h"
#include "models/user_proxy_model.h"
#include "types/meta_types.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One 60 Hz frame, in seconds.
constexpr double kFrameBudget = 1.0 / 60.0;

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

UserInfo person(int n)
{
    UserInfo info;
    info.name = QStringLiteral("P%1").arg(n, 3, 10, QLatin1Char('0'));
    info.vip = n % 10 == 0;
    info.state = UserState::Connected;
    return info;
}

const QByteArray kGrid = R"(
import QtQuick 2.0
import zediva 1.0
VideoAutoGrid {
    width: 1920
    height: 1080
    delegate: Component { Rectangle { property var u: model.user; color: "gray"; Text { text: u.name } } }
}
)";

// The grid of the room view in a 1280x800 window: the stage below the title
// bar, inside its margins.
const QSize kStage(1248, 712);

std::unique_ptr<VideoAutoGrid> makeGrid(QQmlEngine& engine, UserProxyModel& proxy)
{
    QQmlComponent component(&engine);
    component.setData(kGrid, QUrl(QStringLiteral("qrc:/bench_grid.qml")));
    std::unique_ptr<VideoAutoGrid> grid(qobject_cast<VideoAutoGrid*>(component.create()));
    if (!grid) {
        std::fprintf(stderr, "grid did not load: %s\n", qPrintable(component.errorString()));
        return grid;
    }
    grid->setModel(&proxy);
    return grid;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerSharedMetaTypes();
    VideoAutoGrid::registerType();
    UserProxyModel::registerType();
    const int rounds = 7;

    const QList<QSize> canvases { { 1920, 1080 }, { 1280, 720 }, { 800, 600 }, { 1080, 1920 }, { 3840, 1080 },
        { 2560, 1440 }, { 640, 360 }, { 400, 1600 }, { 3000, 200 }, { 1366, 768 } };
    int sink = 0;
    std::vector<double> solveRounds;
    for (int r = 0; r < rounds; ++r) {
        solveRounds.push_back(seconds([&] {
            for (const QSize& canvas : canvases) {
                for (int n = 1; n <= 100; ++n)
                    sink += solveGrid(n / 10, n - n / 10, canvas).width();
            }
        }));
    }
    const int solves = int(canvases.size()) * 100;
    const double perSolve = bench::median(solveRounds) / solves;
    std::printf("grid solve, 1..100 participants on %d canvases: %.1f us per solve (%.4f of a 60 Hz frame)\n",
        int(canvases.size()), perSolve * 1e6, perSolve / kFrameBudget);
    const double solve100 = bench::median([&] {
        std::vector<double> t;
        for (int r = 0; r < rounds; ++r)
            t.push_back(seconds([&] { sink += solveGrid(10, 90, QSize(1920, 1080)).width(); }));
        return t;
    }());
    std::printf("grid solve, 100 participants on 1920x1080:     %.1f us\n", solve100 * 1e6);

    QQmlEngine engine;
    std::vector<double> lastRefresh;
    std::vector<double> meanRefresh;
    for (int r = 0; r < rounds; ++r) {
        UserModel users;
        UserProxyModel proxy;
        proxy.setSourceModel(&users);
        std::unique_ptr<VideoAutoGrid> grid = makeGrid(engine, proxy);
        if (!grid)
            return 1;
        double total = 0;
        double last = 0;
        for (int n = 0; n < 50; ++n) {
            last = seconds([&] {
                users.userUpdate(QString::number(n), person(n), {});
                QCoreApplication::processEvents();
            });
            total += last;
        }
        sink += grid->childItems().size();
        lastRefresh.push_back(last);
        meanRefresh.push_back(total / 50);
        grid.reset();
        users.clearUsers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double last = bench::median(lastRefresh);
    std::printf("grid item, 50 joining one by one: %.3f ms per refresh on average, %.3f ms for the 50th "
                "(%.3f of a 60 Hz frame)\n",
        bench::median(meanRefresh) * 1e3, last * 1e3, last / kFrameBudget);

    const int largeRounds = 3;
    for (const int vipsPer100 : { 0, 1 }) {
        double solve[2] = {};
        int i = 0;
        for (const int n : { 3000, 12000 }) {
            std::vector<double> t;
            for (int r = 0; r < largeRounds; ++r)
                t.push_back(seconds(
                    [&] { sink += solveGrid(n * vipsPer100 / 100, n - n * vipsPer100 / 100, kStage).width(); }));
            solve[i++] = bench::median(t);
        }
        std::printf("grid solve, rooms of 3,000 and 12,000%s on %dx%d: %.2f ms and %.2f ms (%.2fx)\n",
            vipsPer100 ? ", a VIP in a hundred," : "", kStage.width(), kStage.height(), solve[0] * 1e3, solve[1] * 1e3,
            solve[1] / solve[0]);
    }

    double roster[2] = {};
    int passes[2] = {};
    int i = 0;
    for (const int n : { 3000, 12000 }) {
        std::vector<double> t;
        for (int r = 0; r < largeRounds; ++r) {
            UserModel users;
            UserProxyModel proxy;
            proxy.setSourceModel(&users);
            std::unique_ptr<VideoAutoGrid> grid = makeGrid(engine, proxy);
            if (!grid)
                return 1;
            grid->setSize(QSizeF(kStage));
            passes[i] = 0;
            t.push_back(seconds([&] {
                for (int joined = 0; joined < n;) {
                    for (const int end = std::min(n, joined + n / 10); joined < end; ++joined)
                        users.userUpdate(QString::number(joined), person(joined), {});
                    QCoreApplication::processEvents();
                    ++passes[i];
                }
            }));
            sink += grid->childItems().size();
            grid.reset();
            users.clearUsers();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        roster[i++] = bench::median(t);
    }
    std::printf(
        "grid item, rosters of 3,000 and 12,000 (a VIP in ten) in %d and %d passes: %.2f s and %.2f s (%.2fx)\n",
        passes[0], passes[1], roster[0], roster[1], roster[1] / roster[0]);
    std::printf("load average %.1f\n", bench::loadAverage());
    return sink == 0 ? 1 : 0;
}
