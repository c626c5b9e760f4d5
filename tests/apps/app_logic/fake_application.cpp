/*
 * Each setter stores the new value before it emits, so a handler that reads the property back sees
 * it; setting an equal value returns early and emits nothing.
 */
#include "fake_application.h"

void FakeClientService::setConnected(bool connected)
{
    if (connected_ == connected)
        return;
    connected_ = connected;
    emit connectedChanged();
}

void FakeClientService::setSelf(User* self)
{
    if (self_ == self)
        return;
    self_ = self;
    emit selfChanged();
}

void FakeClientService::setRoomId(const QString& roomId)
{
    if (roomId_ == roomId)
        return;
    roomId_ = roomId;
    emit roomIdChanged();
}

void FakeApplication::setDevMode(bool devMode)
{
    if (devMode_ == devMode)
        return;
    devMode_ = devMode;
    emit devModeChanged();
}
