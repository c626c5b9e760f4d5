#pragma once

#include "updater/updater.h"

#include <QList>
#include <QString>
#include <QThread>

#include <functional>

// An update engine that plays a script instead of checking: the reports it
// makes and when, and what the hand-over reports. Created by the application
// object through its engine maker, so it goes through the same connections,
// thread moves and deletion as the real engine.
class ScriptedEngine : public Updater {
    Q_OBJECT

public:
    struct Step {
        Updater::UpdateStatus status = Updater::Checking;
        int atMs = 0; // after the engine's loop first runs; -1: inside the constructor
        double progress = 0;
    };

    // "Status@ms[:progress]" items separated by commas, e.g.
    // "Checking@0,Downloading@20:50,UpdateReady@40"; "Status@ctor" reports
    // inside the constructor. The hand-over reports are statuses, e.g.
    // "Started,Started" (a repeated status is reported again).
    static QList<Step> parseSteps(const QString& script);
    static QList<Updater::UpdateStatus> parseStatuses(const QString& list);

    // `say` writes one probe line; it is called from the engine's thread too.
    ScriptedEngine(int number, QList<Step> steps, QList<Updater::UpdateStatus> handOver, const QThread* mainThread,
        std::function<void(const QString&)> say);
    ~ScriptedEngine() override;

protected:
    void runUpdate(const QUrl& url) override;

private:
    void play();
    void report(Updater::UpdateStatus status, double progress);

    int number_;
    QList<Step> steps_;
    QList<Updater::UpdateStatus> handOver_;
    const QThread* mainThread_;
    std::function<void(const QString&)> say_;
};
