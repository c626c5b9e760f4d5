/*
 * Exposes the pointer state of a followed stream to QML as properties over one stored state. The
 * getters read that state directly, and mouseStateIn replaces it as a whole, so position and
 * buttons come from the same sample. The source can be set from QML and is cleared when the stream
 * is destroyed.
 */
#pragma once

#include "types/user_input_mouse_state.h"

#include <QObject>
#include <QPointF>

class MarlixStream;

// Shows the remote pointer of a received screen share: follows one downstream
// relay stream and exposes its last pointer state. Created by QML; main thread.
class UserInputReceiver : public QObject {
    Q_OBJECT
    Q_PROPERTY(MarlixStream* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QPointF mousePositionRelative READ mousePositionRelative NOTIFY mousePositionRelativeChanged)
    Q_PROPERTY(bool mouseButtonLeftDown READ mouseButtonLeftDown NOTIFY mouseButtonLeftDownChanged)
    Q_PROPERTY(bool mouseButtonRightDown READ mouseButtonRightDown NOTIFY mouseButtonRightDownChanged)
    Q_PROPERTY(bool mouseButtonOtherDown READ mouseButtonOtherDown NOTIFY mouseButtonOtherDownChanged)

public:
    explicit UserInputReceiver(QObject* parent = nullptr);
    ~UserInputReceiver() override;
    static void registerType();

    MarlixStream* source() const { return source_; }
    void setSource(MarlixStream* source);
    // Relative to the shared region, not in pixels.
    QPointF mousePositionRelative() const { return { state_.x, state_.y }; }
    bool mouseButtonLeftDown() const { return state_.left; }
    bool mouseButtonRightDown() const { return state_.right; }
    bool mouseButtonOtherDown() const { return state_.other; }

signals:
    void sourceChanged();
    void mousePositionRelativeChanged();
    void mouseButtonLeftDownChanged();
    void mouseButtonRightDownChanged();
    void mouseButtonOtherDownChanged();

public slots:
    void mouseStateIn(UserInputMouseState mouseState);
    void sourceDestroyed(QObject* obj);

private:
    // Not owned; null when nothing is followed, and reset by sourceDestroyed so that it does not
    // dangle.
    MarlixStream* source_ = nullptr;
    UserInputMouseState state_;
};
