/*
 * Writes Qt video and socket values to a standard stream. The frame and surface printers send
 * their pixel format through its own operator here, which, like the socket printers, uses Qt's
 * debug text.
 */
#include "utils/qt_extra_printers.h"

std::ostream& operator<<(std::ostream& os, QVideoFrame::PixelFormat format)
{
    return os << utils::detail::qtDebugText(format);
}

std::ostream& operator<<(std::ostream& os, const QVideoFrame& frame)
{
    return os << "QVideoFrame[size=" << frame.size() << ",pf=" << frame.pixelFormat() << "]";
}

std::ostream& operator<<(std::ostream& os, const QVideoSurfaceFormat& format)
{
    return os << "VideoSurfaceFormat[pf=" << format.pixelFormat() << ",size=" << format.frameSize()
              << ",rate=" << format.frameRate() << "]";
}

// Not being a template, this overload is preferred to the generic enum printer wherever both fit.
std::ostream& operator<<(std::ostream& os, QAbstractSocket::SocketError error)
{
    return os << utils::detail::qtDebugText(error);
}

std::ostream& operator<<(std::ostream& os, QAbstractSocket::SocketState state)
{
    return os << utils::detail::qtDebugText(state);
}
