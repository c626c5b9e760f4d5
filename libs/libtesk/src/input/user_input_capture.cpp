#include "input/user_input_capture.h"

#include "capture/mouse_cursor_manager.h"
#include "platform/pointer_source.h"
#include "utils/time_text.h"

UserInputCapture::UserInputCapture(std::unique_ptr<PointerSource> source, std::function<qint64()> clock)
    : timer_(new QTimer(this))
    , source_(std::move(source))
    , clock_(std::move(clock))
{
    if (!clock_)
        clock_ = utils::monotonicMs;
    connect(timer_, &QTimer::timeout, this, &UserInputCapture::captureTimeout);
}

UserInputCapture::~UserInputCapture()
{
    timer_->stop();
}

QPointF UserInputCapture::relativePosition(QPoint position, const QRect& region)
{
    if (!region.contains(position))
        return { -1.0, -1.0 };
    // QRect's width is right - left + 1, so the result stays below 1.
    return { double(position.x() - region.left()) / region.width(),
        double(position.y() - region.top()) / region.height() };
}

void UserInputCapture::setCaptureRegion(QRect region)
{
    captureRegion_ = region;
}

void UserInputCapture::enable(bool enable)
{
    if (enable) {
        timer_->start(pollMs);
        lastEmissionMs_ = clock_();
    } else {
        timer_->stop();
        emit newMouseState(UserInputMouseState());
    }
}

void UserInputCapture::captureTimeout()
{
    if (captureRegion_.width() == 0 && captureRegion_.height() == 0)
        return;
    // Made on first use, so the display connection belongs to this thread.
    if (!source_)
        source_ = PointerSource::create();
    UserInputMouseState state = queryMouseState(*source_);
    const QPointF relative = relativePosition(state.position, captureRegion_);
    state.x = relative.x();
    state.y = relative.y();
    const bool buttonsChanged
        = state.left != lastState_.left || state.right != lastState_.right || state.other != lastState_.other;
    const qint64 now = clock_();
    const qint64 sinceEmission = lastEmissionMs_ < 0 ? 0 : now - lastEmissionMs_;
    // A clock that went back counts as time enough: the resting pointer must
    // not fall silent until the clock has caught up.
    if (buttonsChanged || sinceEmission >= restingEmitMs || sinceEmission < 0) {
        emit newMouseState(state);
        lastEmissionMs_ = now;
    }
    lastState_ = state;
}
