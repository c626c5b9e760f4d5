#pragma once

#include "service/call_deadline.h"

#include <QObject>
#include <QString>

#include <functional>
#include <ostream>

class QThread;

// Runs one service object on a thread of its own and decides from one
// validity flag when that object exists. A new object is created only after
// the thread of its predecessor has finished, so two service objects of one
// handler never overlap (their signals and their use of the connection).
//
// Lives on the main thread, like its callbacks; the service object lives on
// the handler's thread ("grpcService", "userService", ...).
class ServiceHandler : public QObject {
    Q_OBJECT

public:
    using CreateFn = std::function<QObject*()>;
    using DestroyFn = std::function<void(QObject*)>;

    // Throws std::runtime_error when `create` is empty. Without `destroy`, the
    // object is deleted with deleteLater on its thread.
    ServiceHandler(QString name, CreateFn create, DestroyFn destroy = {});
    ~ServiceHandler() override;

    // How long the destructor waits for a thread that still runs: a remote
    // call's deadline and a second for the thread to leave its slot and end,
    // so a thread blocked in a call can still end.
    static constexpr int kStopWaitMs = int(grpcCallTimeout.count()) + 1000;

    void setValid(bool valid);
    bool isValid() const { return valid_; }
    // False from the teardown of an object until its thread has finished.
    bool isReady() const { return ready_; }
    bool isRunning() const;
    bool isService(QObject* object) const { return object && object == service_; }
    QObject* service() const { return service_; }
    QString name() const { return name_; }

signals:
    void serviceStarted();
    // The thread has finished and the handler is idle again (also at the end).
    void serviceFinished();

private slots:
    void threadFinished();

private:
    void doCreate();
    void destroyService();

    QString name_;
    QThread* thread_;
    QObject* service_ = nullptr;
    bool valid_ = false;
    bool ready_ = true;
    CreateFn create_;
    DestroyFn destroy_;
};

// Service[name,<object or no object>,valid=0,ready=1]
std::ostream& operator<<(std::ostream& os, const ServiceHandler& handler);
