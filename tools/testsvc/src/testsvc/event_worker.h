#pragma once

// The event server's insides, living on the server's own thread: a TCP
// listener whose connections are turned into TLS server sockets, the login
// protocol, the roster, pongs and broadcasts. Use it through EventServer.

#include "testsvc/event_types.h"
#include "testsvc/service_state.h"

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QSslSocket;

namespace clientService {
class TCPClientEvent;
class TCPServerEvent;
} // namespace clientService

namespace testsvc {

class EventWorker : public QObject {
    Q_OBJECT

public:
    EventWorker(ServiceState& state, EventServerOptions options);
    ~EventWorker() override;

    std::vector<ConnectionRecord> records() const;
    void setFaults(const EventFaults& faults);

public slots:
    int listen();
    void stop();
    void sendRawToAll(QByteArray bytes);
    void dropAll();
    void broadcastUserUpdate(std::string roomId, testsvc::Participant p);
    void broadcastUserLeft(std::string roomId, std::string userId);
    void broadcastChat(std::string roomId, std::string serializedChat);

private:
    struct Conn {
        QTcpSocket* socket = nullptr;
        QByteArray buffer;
        int record = -1;
        bool loggedIn = false;
        bool leaving = false; // closed by a close frame, not dropped
        std::string userId;
        std::string roomId;
    };

    void accept(qintptr descriptor);
    void onData(QTcpSocket* socket);
    void onClosed(QTcpSocket* socket);
    void handleFrame(Conn& c, const clientService::TCPClientEvent& event);
    void login(Conn& c, const clientService::TCPClientEvent& event);
    void send(Conn& c, const clientService::TCPServerEvent& event);
    void sendRaw(Conn& c, const QByteArray& bytes);
    void refuse(Conn& c, int statusCode, const std::string& message, const std::string& requestId);
    void announceLeave(const Conn& c, int state);
    // A write may end a connection, which erases it at once (onClosed): a
    // loop that writes takes the sockets first and looks each one up again.
    std::vector<QTcpSocket*> socketsIn(const std::string& roomId) const;
    Conn* connection(QTcpSocket* socket);
    void withRecord(const Conn& c, const std::function<void(ConnectionRecord&)>& change);
    EventFaults faults() const;

    ServiceState& state_;
    EventServerOptions options_;
    QTcpServer* server_ = nullptr;
    QSslCertificate cert_;
    QSslKey key_;
    std::map<QTcpSocket*, Conn> conns_;
    mutable std::mutex mutex_; // records_ and faults_, read by the test thread
    std::vector<ConnectionRecord> records_;
    EventFaults faults_;
};

// A USER_UPDATE event describing `p`, as the receiving participant sees it.
clientService::TCPServerEvent userUpdateEvent(const Participant& p, bool self);
// The 4-byte framing, written independently of the client's own code so
// that a shared mistake cannot hide.
QByteArray frameEvent(const clientService::TCPServerEvent& event);
// The framed event (status OK) that carries a serialized chat message.
QByteArray chatEventFrame(const std::string& serializedChat);
// Appends `count` receivers of `bytes` letters each to a serialized chat
// message, without making a string for each.
void addReceivers(std::string& serializedChat, int count, int bytes);

} // namespace testsvc
