#pragma once

// The moving picture a demo publisher sends: bands that slide, a square that
// bounces, a tint per guest, and the frame number drawn along the top edge as
// a barcode whose bars are wide enough to survive coding at demo bit rates,
// so that a receiver can tell which frame it shows.

#include <QByteArray>
#include <QSize>

namespace demopublisher {

// Bits of the frame number the barcode carries; numbers wrap at 2^kBarcodeBits.
constexpr int kBarcodeBits = 16;
// Rows of the barcode band at the top of the picture.
constexpr int kBarcodeRows = 24;

// An I420 picture (bytes per line = width) of an even size at least
// kBarcodeBits * 8 wide and kBarcodeRows * 2 high; `tint` picks the guest's colour.
QByteArray patternFrame(QSize size, int frameNumber, int tint);

// The frame number read back from the luma plane of a picture of `size` whose
// rows are `stride` bytes apart, or -1 when the band shows no clean barcode.
int readFrameNumber(const uchar* luma, int stride, QSize size);

} // namespace demopublisher
