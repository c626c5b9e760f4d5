/*
 * Plays a prepared list of status reports in place of a real update check. The parsers turn
 * comma-separated text into steps and hand-over statuses. The constructor makes the reports marked
 * for it at once and queues play(), which arms a timer for each remaining step on the thread the
 * engine lives on by then. runUpdate() replays the hand-over statuses, and both paths go through
 * report(), which either changes the base class's state or emits the signal itself.
 */
#include "scripted_engine.h"

#include <QMetaEnum>
#include <QTimer>

namespace {

// The version every scripted check offers once it has found one.
const QString offeredVersion = QStringLiteral("3.6000");

Updater::UpdateStatus statusNamed(const QString& name)
{
    // Trimming allows spaces around the commas of a script.
    bool ok = false;
    const int value = QMetaEnum::fromType<Updater::UpdateStatus>().keyToValue(name.trimmed().toLatin1(), &ok);
    Q_ASSERT_X(ok, "ScriptedEngine", "unknown status in the script");
    return static_cast<Updater::UpdateStatus>(value);
}

} // namespace

QList<ScriptedEngine::Step> ScriptedEngine::parseSteps(const QString& script)
{
    QList<Step> steps;
    for (const QString& item : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList statusAndWhen = item.split(QLatin1Char('@'));
        // "Downloading@20:50" gives atMs 20 and progress 50. Without a colon the progress is 0,
        // and without an "@" the time is empty text, which toInt() turns into 0.
        const QStringList whenAndProgress = statusAndWhen.value(1).split(QLatin1Char(':'));
        Step step;
        step.status = statusNamed(statusAndWhen.value(0));
        step.atMs = whenAndProgress.value(0) == QLatin1String("ctor") ? -1 : whenAndProgress.value(0).toInt();
        step.progress = whenAndProgress.value(1, QStringLiteral("0")).toDouble();
        steps << step;
    }
    return steps;
}

QList<Updater::UpdateStatus> ScriptedEngine::parseStatuses(const QString& list)
{
    QList<Updater::UpdateStatus> statuses;
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        statuses << statusNamed(name);
    return statuses;
}

ScriptedEngine::ScriptedEngine(int number, QList<Step> steps, QList<Updater::UpdateStatus> handOver,
    const QThread* mainThread, std::function<void(const QString&)> say)
    : Updater(static_cast<QObject*>(nullptr))
    , number_(number)
    , steps_(std::move(steps))
    , handOver_(std::move(handOver))
    , mainThread_(mainThread)
    , say_(std::move(say))
{
    // Nobody can have connected to this object yet, so the owner learns of these reports only from
    // the state they leave.
    for (const Step& step : steps_)
        if (step.atMs < 0)
            report(step.status, step.progress);
    // Queued: by the time it runs the owner has moved the engine to its thread.
    QMetaObject::invokeMethod(this, &ScriptedEngine::play, Qt::QueuedConnection);
}

ScriptedEngine::~ScriptedEngine()
{
    say_(QStringLiteral("engine %1 destroyed on=%2")
             .arg(number_)
             .arg(QThread::currentThread() == mainThread_ ? "main-thread" : "update-thread"));
}

void ScriptedEngine::play()
{
    say_(QStringLiteral("engine %1 running on=%2")
             .arg(number_)
             .arg(QThread::currentThread() == mainThread_ ? "main-thread" : "update-thread"));
    for (const Step& step : steps_) {
        // With the engine as context the timer fires on its thread and is dropped if the engine is
        // destroyed first.
        if (step.atMs >= 0)
            QTimer::singleShot(step.atMs, this, [this, step] { report(step.status, step.progress); });
    }
}

void ScriptedEngine::runUpdate(const QUrl& url)
{
    say_(QStringLiteral("engine %1 doUpdate url=%2").arg(number_).arg(url.toString()));
    // Passing the current progress back lets the second of "Started,Started" match in all three
    // values, so report() emits it directly.
    for (Updater::UpdateStatus status : handOver_)
        report(status, progress());
}

void ScriptedEngine::report(Updater::UpdateStatus status, double progress)
{
    const QString version = status == Updater::Checking ? this->version() : offeredVersion;
    // The base class reports changes only; a script may repeat a status on purpose.
    if (status == this->status() && version == this->version() && progress == this->progress())
        emit updateInfoChanged(version, status, progress);
    else
        setStatus(version, status, progress);
}
