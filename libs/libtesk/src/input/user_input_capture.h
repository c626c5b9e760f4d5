#pragma once

#include "types/user_input_mouse_state.h"

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/pointer_source.h"

// Samples the local pointer every 16 ms while a shared region is captured
// without a painted cursor, and sends a sample when a button changes or at
// least 100 ms after the last one. Created without a parent by the screen
// device and moved to its "UserInputCaptureThread"; all its slots run there.
class UserInputCapture : public QObject {
    Q_OBJECT

public:
    static constexpr int pollMs = 16;
    static constexpr int restingEmitMs = 100;

    // Without a source the system pointer is used; the clock gives
    // milliseconds, monotonic unless a test gives its own.
    explicit UserInputCapture(std::unique_ptr<PointerSource> source = {}, std::function<qint64()> clock = {});
    ~UserInputCapture() override;

    // The position of a pointer relative to region, edges included; -1, -1 outside.
    static QPointF relativePosition(QPoint position, const QRect& region);

signals:
    void newMouseState(UserInputMouseState mouseState);

public slots:
    void setCaptureRegion(QRect region);
    void enable(bool enable);

private slots:
    void captureTimeout();

private:
    QTimer* timer_;
    qint64 lastEmissionMs_ = -1; // -1: never started
    UserInputMouseState lastState_;
    QRect captureRegion_;
    std::unique_ptr<PointerSource> source_;
    std::function<qint64()> clock_;
};
