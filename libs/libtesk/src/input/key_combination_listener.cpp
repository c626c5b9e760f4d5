/*
 * Turns the key events of GlobalKeyListener into one pressed state for a list of keys. Setting a
 * list registers its keys and connects the two key slots; an event for a listed key changes the
 * held set, and updatePressed compares that set with the list. Replacing the list or destroying
 * the object goes through releaseKeys, which gives the old registrations back.
 */
#include "input/key_combination_listener.h"

#include "input/global_key_listener.h"
#include "types/qml_module.h"

#include <QQmlEngine>

KeyCombinationListener::KeyCombinationListener(QObject* parent)
    : QObject(parent)
{
}

KeyCombinationListener::~KeyCombinationListener()
{
    // Registrations are counted in the shared listener and would outlive this object.
    releaseKeys();
}

void KeyCombinationListener::setKeyList(const QList<int>& keyList)
{
    if (keyList == keyList_)
        return;
    // Must run while keyList_ still holds the old keys, since those are the ones to unregister.
    releaseKeys();
    keyList_ = keyList;
    if (!keyList_.isEmpty()) {
        if (GlobalKeyListener* listener = GlobalKeyListener::instance()) {
            for (int key : qAsConst(keyList_))
                QMetaObject::invokeMethod(listener, "registerKey", Q_ARG(int, key));
            connect(
                listener, &GlobalKeyListener::keyDown, this, &KeyCombinationListener::onKeyDown, Qt::QueuedConnection);
            connect(listener, &GlobalKeyListener::keyUp, this, &KeyCombinationListener::onKeyUp, Qt::QueuedConnection);
        }
    }
    emit keyListChanged(keyList_);
}

void KeyCombinationListener::releaseKeys()
{
    if (GlobalKeyListener* listener = GlobalKeyListener::instance()) {
        for (int key : qAsConst(keyList_))
            QMetaObject::invokeMethod(listener, "unregisterKey", Q_ARG(int, key));
        disconnect(listener, nullptr, this, nullptr);
    }
    // A combination still held ends here with the old list, so a reported press gets its release.
    if (pressed_) {
        pressed_ = false;
        emit combinationReleased(keyList_);
        emit pressedChanged(false);
    }
    keyList_.clear();
    heldKeys_.clear();
}

void KeyCombinationListener::onKeyDown(Qt::Key key)
{
    if (!keyList_.contains(key))
        return;
    // With two keys listed, the first press gives 1 of 2 and the second 2 of 2; a repeated keyDown
    // leaves the set unchanged.
    heldKeys_.insert(key);
    updatePressed();
}

void KeyCombinationListener::onKeyUp(Qt::Key key)
{
    if (!keyList_.contains(key))
        return;
    heldKeys_.remove(key);
    updatePressed();
}

void KeyCombinationListener::updatePressed()
{
    // A list naming a key twice never completes: the held set counts it once.
    const bool pressed = heldKeys_.size() == keyList_.size();
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    if (pressed_) {
        emit combinationPressed(keyList_);
        emit pressedChanged(true);
    } else {
        emit combinationReleased(keyList_);
        emit pressedChanged(false);
    }
}

void KeyCombinationListener::registerType()
{
    qmlRegisterType<KeyCombinationListener>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "KeyCombinationListener");
}
