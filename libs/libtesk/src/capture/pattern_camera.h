#pragma once

#include "capture/camera_source.h"

#include <QSize>

#include <vector>

// A camera that draws its pictures: colour bars, a box moving with time and
// the frame number as a barcode across the top (FrameBarcode), which
// survives scaling and lossy coding. It refuses every property,
// as a camera with a fixed mode does.
class PatternCamera : public CameraSource {
public:
    explicit PatternCamera(QSize size);

    bool open() override;
    bool isOpened() const override { return opened_; }
    bool set(int property, double value) override;
    bool read(CameraPicture& picture) override;

    QSize size() const { return size_; }
    int nextFrameNumber() const { return frameNumber_; }

private:
    QSize size_;
    bool opened_ = false;
    int frameNumber_ = 0;
    std::vector<unsigned char> pixels_;
};
