#include "input/key_combination_listener.h"

#include <QQmlEngine>

KeyCombinationListener::KeyCombinationListener(QObject* parent)
    : QObject(parent)
{
}

void KeyCombinationListener::registerType()
{
    qmlRegisterType<KeyCombinationListener>("zediva", 1, 0, "KeyCombinationListener");
}
