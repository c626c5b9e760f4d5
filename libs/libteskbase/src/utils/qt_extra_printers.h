#pragma once

// Printers of the multimedia and network values; kept apart from
// qt_printers.h so that every logging file does not pull in those modules.

#include "utils/qt_printers.h"

#include <QAbstractSocket>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

#include <ostream>

std::ostream& operator<<(std::ostream& os, const QVideoFrame& frame); // QVideoFrame[size=…,pf=…]
std::ostream& operator<<(std::ostream& os, const QVideoSurfaceFormat& format); // VideoSurfaceFormat[pf=…,size=…,rate=…]
std::ostream& operator<<(std::ostream& os, QVideoFrame::PixelFormat format); // Qt's debug text
std::ostream& operator<<(std::ostream& os, QAbstractSocket::SocketError error); // QAbstractSocket::…Error
std::ostream& operator<<(std::ostream& os, QAbstractSocket::SocketState state); // QAbstractSocket::…State
