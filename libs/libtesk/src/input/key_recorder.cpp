#include "input/key_recorder.h"

#include <QQmlEngine>

KeyRecorder::KeyRecorder(QObject* parent)
    : QObject(parent)
{
}

void KeyRecorder::registerType()
{
    qmlRegisterType<KeyRecorder>("zediva", 1, 0, "KeyRecorder");
}
