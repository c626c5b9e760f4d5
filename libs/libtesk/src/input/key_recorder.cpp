#include "input/key_recorder.h"

#include "input/global_key_listener.h"
#include "types/qml_module.h"
#include "utils/keys.h"

#include <QQmlEngine>

#include <algorithm>

namespace {

// Where keyboards report their Fn key.
constexpr int FnKey = Qt::Key_F32;

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

// Fn, then the modifiers, then the rest; by code within each group, which
// puts the modifiers in the order Shift, Control, Meta, Alt.
bool displaysBefore(int a, int b)
{
    if ((a == FnKey) != (b == FnKey))
        return a == FnKey;
    if (isModifier(a) != isModifier(b))
        return isModifier(a);
    return a < b;
}

} // namespace

KeyRecorder::KeyRecorder(QObject* parent)
    : QObject(parent)
{
}

KeyRecorder::~KeyRecorder()
{
    // Returns the registrations of every supported key.
    setEnabled(false);
}

void KeyRecorder::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (GlobalKeyListener* listener = GlobalKeyListener::instance()) {
        const char* method = enabled_ ? "registerKey" : "unregisterKey";
        for (int key : GlobalKeyListener::supportedKeys())
            QMetaObject::invokeMethod(listener, method, Q_ARG(Qt::Key, static_cast<Qt::Key>(key)));
        if (enabled_) {
            connect(listener, &GlobalKeyListener::keyDown, this, &KeyRecorder::onKeyDownEvent, Qt::QueuedConnection);
            connect(listener, &GlobalKeyListener::keyUp, this, &KeyRecorder::onKeyUpEvent, Qt::QueuedConnection);
        } else {
            disconnect(listener, nullptr, this, nullptr);
        }
    }
    // Silently: a recording that ends owes no one the release of its keys.
    pressedKeys_.clear();
    emit enabledChanged(enabled_);
}

void KeyRecorder::onKeyDownEvent(Qt::Key key)
{
    if (pressedKeys_.contains(key))
        return;
    const QList<int> old = pressedKeys_;
    pressedKeys_.append(key);
    emit pressedKeysChanged(pressedKeys_, old);
    emit keyPressed(key);
}

void KeyRecorder::onKeyUpEvent(Qt::Key key)
{
    if (!pressedKeys_.contains(key))
        return;
    const QList<int> old = pressedKeys_;
    pressedKeys_.removeOne(key);
    emit pressedKeysChanged(pressedKeys_, old);
    emit keyReleased(key);
}

QString KeyRecorder::keyList2String(const QList<int>& keyList) const
{
    QList<int> sorted = keyList;
    std::stable_sort(sorted.begin(), sorted.end(), displaysBefore);
    QString text;
    for (int key : qAsConst(sorted)) {
        if (!text.isEmpty())
            text += QLatin1String(" + ");
        text += utils::keyName(key);
    }
    return text;
}

void KeyRecorder::registerType()
{
    qmlRegisterType<KeyRecorder>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "KeyRecorder");
}
