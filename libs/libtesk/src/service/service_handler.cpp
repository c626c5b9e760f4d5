#include "service/service_handler.h"

#include "flog/flog.h"

#include <QThread>

#include <stdexcept>

ServiceHandler::ServiceHandler(QString name, CreateFn create, DestroyFn destroy)
    : name_(std::move(name))
    , thread_(new QThread(this))
    , create_(std::move(create))
    , destroy_(std::move(destroy))
{
    if (!create_)
        throw std::runtime_error("ServiceHandler required at least the createService callback");
    thread_->setObjectName(name_);
    connect(thread_, &QThread::started, this, &ServiceHandler::serviceStarted);
    connect(thread_, &QThread::finished, this, &ServiceHandler::threadFinished);
}

ServiceHandler::~ServiceHandler()
{
    if (!thread_->isRunning())
        return;
    // Destroying a running QThread aborts the process, and terminating one
    // that may sit in a gRPC call or hold a lock is worse. Ask it to stop and
    // give it longer than a call's deadline.
    thread_->quit();
    if (thread_->wait(kStopWaitMs))
        return;
    FLOG_ERROR << "service thread did not stop, leaving it behind" << flog::make_field("obj", *this)
               << flog::make_field("waitedMs", kStopWaitMs);
    disconnect(thread_, nullptr, this, nullptr);
    thread_->setParent(nullptr); // leaked on purpose: it must outlive us while it runs
}

bool ServiceHandler::isRunning() const
{
    return thread_->isRunning();
}

void ServiceHandler::setValid(bool valid)
{
    if (valid == valid_)
        return;
    valid_ = valid;
    if (valid_ && !service_ && ready_)
        doCreate();
    else if (!valid_ && service_)
        destroyService();
}

void ServiceHandler::doCreate()
{
    if (service_)
        return;
    // A failed creation is contained here: the callers are slots and the
    // thread's finished handler, where an escaping exception aborts the
    // process. The handler turns invalid and waits to be made valid again.
    QObject* object = nullptr;
    try {
        object = create_();
    } catch (const flog::exception& e) {
        valid_ = false;
        flog::exception withHandler = e;
        withHandler << flog::make_field("obj", *this);
        flog::global_logger << withHandler;
        return;
    } catch (const std::exception& e) {
        valid_ = false;
        FLOG_ERROR << "service creation failed" << flog::make_field("obj", *this) << flog::make_field("error", e);
        return;
    }
    if (!object) {
        valid_ = false;
        flog::global_logger << (FLOG_EXCEPTION("got an null service object from callback")
            << flog::make_field("obj", *this) << flog::make_field("name", name_));
        return;
    }
    service_ = object;
    service_->moveToThread(thread_);
    connect(service_, &QObject::destroyed, thread_, &QThread::quit);
    thread_->start(QThread::InheritPriority);
}

void ServiceHandler::destroyService()
{
    if (!service_)
        return;
    if (destroy_)
        destroy_(service_);
    else
        service_->deleteLater();
    service_ = nullptr;
    ready_ = false;
}

void ServiceHandler::threadFinished()
{
    ready_ = true;
    emit serviceFinished();
    if (valid_ && !service_ && ready_)
        doCreate();
    else if (!valid_ && service_)
        destroyService();
}

std::ostream& operator<<(std::ostream& os, const ServiceHandler& handler)
{
    return os << "Service[" << handler.name().toStdString() << (handler.service() ? ",service" : ",no service")
              << ",valid=" << handler.isValid() << ",ready=" << handler.isReady() << "]";
}
