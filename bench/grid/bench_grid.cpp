// The main-thread cost of the automatic video grid:
// (a) the layout solver for 1..100 participants (a tenth of them VIPs) on ten
//     canvases, time per solve;
// (b) the grid item with a real participant model and view, 50 participants
//     joining one by one: time per refresh, each join being one refresh that
//     creates one delegate item and places all of them. Aim: the refresh with
//     50 tiles within one 60 Hz frame.
// Figures are medians of several rounds; the ratio is against the frame budget.
#include "bench_figures.h"
#include "grid/grid_logic.h"
#include "grid/video_auto_grid.h"
#include "models/user_model.h"
#include "models/user_proxy_model.h"
#include "types/meta_types.h"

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
        QQmlComponent component(&engine);
        component.setData(kGrid, QUrl(QStringLiteral("qrc:/bench_grid.qml")));
        std::unique_ptr<VideoAutoGrid> grid(qobject_cast<VideoAutoGrid*>(component.create()));
        if (!grid) {
            std::fprintf(stderr, "grid did not load: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        grid->setModel(&proxy);
        double total = 0;
        double last = 0;
        for (int n = 0; n < 50; ++n) {
            last = seconds([&] { users.userUpdate(QString::number(n), person(n), {}); });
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
    return sink == 0 ? 1 : 0;
}
