#include "input/user_input_receiver.h"

#include <QQmlEngine>

UserInputReceiver::UserInputReceiver(QObject* parent)
    : QObject(parent)
{
}

void UserInputReceiver::registerType()
{
    qmlRegisterType<UserInputReceiver>("zediva", 1, 0, "UserInputReceiver");
}
