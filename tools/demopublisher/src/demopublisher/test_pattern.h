#pragma once

// The moving picture a demo publisher sends: bands that slide, a square that
// bounces, a tint per guest, and the frame number drawn along the top edge as
// the client's FrameBarcode, so that a receiver can tell which frame it shows.

#include <QByteArray>
#include <QSize>

namespace demopublisher {

// An I420 picture (bytes per line = width) of an even size at least 128 wide
// (bars of 8 pixels, which survive coding at demo bit rates) and 48 high;
// `tint` picks the guest's colour.
QByteArray patternFrame(QSize size, int frameNumber, int tint);

} // namespace demopublisher
