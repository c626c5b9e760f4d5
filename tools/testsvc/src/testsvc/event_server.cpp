/*
 * Runs an EventWorker on a thread of its own and turns calls from other threads into work for that
 * thread. The constructor starts the thread and waits for the port; the destructor stops the
 * worker before it ends the thread. Broadcasts are queued with copies of their arguments, so
 * callers return at once and calls from one thread keep their order. Faults and records go
 * straight to the worker, which guards them with a mutex.
 */
#include "testsvc/event_server.h"

#include "testsvc/event_worker.h"

#include <QMetaObject>
#include <QThread>

#include <stdexcept>

namespace testsvc {

EventServer::EventServer(ServiceState& state, EventServerOptions options)
    : thread_(new QThread)
    , worker_(new EventWorker(state, std::move(options)))
{
    thread_->setObjectName("testsvcEvents");
    worker_->moveToThread(thread_);
    thread_->start();
    // Blocks until listen() has run on the worker's thread, so port_ is written before it is read
    // below.
    QMetaObject::invokeMethod(
        worker_, [this] { return worker_->listen(); }, Qt::BlockingQueuedConnection, &port_);
    if (port_ == 0) {
        // The destructor does not run when a constructor throws, so worker and thread are cleaned
        // up here.
        worker_->deleteLater();
        thread_->quit();
        thread_->wait();
        delete thread_;
        throw std::runtime_error("test event server could not listen");
    }
}

EventServer::~EventServer()
{
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->stop(); }, Qt::BlockingQueuedConnection);
    // Deleted on its own thread, which handles pending deletions as it finishes.
    worker_->deleteLater();
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void EventServer::setFaults(const EventFaults& faults)
{
    worker_->setFaults(faults);
}

void EventServer::sendRawToAll(const QByteArray& bytes)
{
    QMetaObject::invokeMethod(
        worker_, [this, bytes] { worker_->sendRawToAll(bytes); }, Qt::QueuedConnection);
}

void EventServer::dropAll()
{
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->dropAll(); }, Qt::QueuedConnection);
}

void EventServer::sync()
{
    // The empty call queues behind earlier ones, so its return means they have run. Made on the
    // worker's own thread, it would deadlock.
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}

std::vector<ConnectionRecord> EventServer::connections() const
{
    return worker_->records();
}

void EventServer::userUpdated(const std::string& roomId, const Participant& p)
{
    QMetaObject::invokeMethod(
        worker_, [this, roomId, p] { worker_->broadcastUserUpdate(roomId, p); }, Qt::QueuedConnection);
}

void EventServer::userLeft(const std::string& roomId, const std::string& userId)
{
    QMetaObject::invokeMethod(
        worker_, [this, roomId, userId] { worker_->broadcastUserLeft(roomId, userId); }, Qt::QueuedConnection);
}

void EventServer::chat(const std::string& roomId, const std::string& serializedChatMessage)
{
    QMetaObject::invokeMethod(
        worker_, [this, roomId, serializedChatMessage] { worker_->broadcastChat(roomId, serializedChatMessage); },
        Qt::QueuedConnection);
}

} // namespace testsvc
