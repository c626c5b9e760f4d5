#pragma once

// The frames of a VP8 IVF file (as ffmpeg and vpxenc write them), as another
// client's encoder would hand them to its relay stream: whatever picture
// sizes they declare, odd ones and changes of size among them.

#include "types/video_frame_data.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace demopublisher {

struct IvfFrames {
    // Each frame's picture size is the one its last keyframe declared.
    QList<VideoFrameData> frames;
    // Why the bytes were refused; empty when they were read.
    QString error;
};

// Reads the bytes of a whole file; refuses anything but VP8 frames that begin
// with a keyframe.
IvfFrames readVp8Ivf(const QByteArray& file);

} // namespace demopublisher
