/*
 * Follows the mouseStateOut signal of one MarlixStream and turns each state into property change
 * signals for QML. setSource moves the connections from the old stream to the new one, and
 * sourceDestroyed clears the pointer when the stream dies first.
 */
#include "input/user_input_receiver.h"

#include "stream/marlix_stream.h"
#include "types/qml_module.h"

#include <QQmlEngine>

UserInputReceiver::UserInputReceiver(QObject* parent)
    : QObject(parent)
{
}

UserInputReceiver::~UserInputReceiver() = default;

void UserInputReceiver::registerType()
{
    qmlRegisterType<UserInputReceiver>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "UserInputReceiver");
}

void UserInputReceiver::setSource(MarlixStream* source)
{
    if (source == source_)
        return;
    if (source_) {
        disconnect(source_, &MarlixStream::mouseStateOut, this, &UserInputReceiver::mouseStateIn);
        disconnect(source_, &QObject::destroyed, this, &UserInputReceiver::sourceDestroyed);
    }
    source_ = source;
    if (source_) {
        connect(source_, &MarlixStream::mouseStateOut, this, &UserInputReceiver::mouseStateIn);
        connect(source_, &QObject::destroyed, this, &UserInputReceiver::sourceDestroyed);
    }
    emit sourceChanged();
}

void UserInputReceiver::sourceDestroyed(QObject* obj)
{
    // Ignores the end of a stream that is no longer the followed one.
    if (obj != source_)
        return;
    source_ = nullptr;
    emit sourceChanged();
}

void UserInputReceiver::mouseStateIn(UserInputMouseState mouseState)
{
    const UserInputMouseState old = state_;
    // Stored before the signals, so that a handler reading a property gets the new value. The
    // position is announced for each state, a button only when it changed.
    state_ = mouseState;
    emit mousePositionRelativeChanged();
    if (old.left != state_.left)
        emit mouseButtonLeftDownChanged();
    if (old.right != state_.right)
        emit mouseButtonRightDownChanged();
    if (old.other != state_.other)
        emit mouseButtonOtherDownChanged();
}
