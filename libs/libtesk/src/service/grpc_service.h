#pragma once

#include "flog/field.h"
#include "service/service_timings.h"
#include "types/meeting_room_info.h"
#include "types/user_permission_type.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <ostream>

namespace grpc {
class Channel;
}
class CallCanceller;
class QTimer;

// Every periodic and on-demand unary call of the client except RoomInfo: the
// room list, the ping, chat, permission changes and test participants.
// Created on the main thread, then moved to the "grpcService" thread, where all
// of its slots and timers run, one at a time (a call blocks the thread for at
// most its deadline). Results go back as queued signals.
class GrpcService : public QObject {
    Q_OBJECT

public:
    // `calls` (may be null) lets the owner cancel the calls in flight from another thread.
    GrpcService(std::shared_ptr<grpc::Channel> channel, QByteArray accessToken, ServiceTimings timings = {},
        std::shared_ptr<CallCanceller> calls = {});
    ~GrpcService() override;

    Q_INVOKABLE void addFakeUser(QString roomId, QString userId, bool vip = false, int count = 1);
    // False when the change was refused or failed (already logged); the
    // service client's queued request does not wait for it.
    Q_INVOKABLE bool setUserPermissionFlag(QString roomId, QString userId, UserPermissionType permType, bool permValue);
    Q_INVOKABLE void sendChat(QString roomId, QString userId, QString text);

signals:
    // -1 when a room-list poll failed.
    void error(int errorCode);
    void roomList(QList<MeetingRoomInfo> roomList);
    void sendChatStatus(bool success);

private slots:
    void ping();
    void updateRoomList();

private:
    // The field "obj" that leads every record of this object.
    flog::field obj() const;

    std::shared_ptr<grpc::Channel> channel_;
    QTimer* pingTimer_;
    QTimer* roomListTimer_;
    // Never logged.
    std::string accessToken_;
    ServiceTimings timings_;
    std::shared_ptr<CallCanceller> calls_;
};

// "GrpcService"
std::ostream& operator<<(std::ostream& os, const GrpcService& service);
