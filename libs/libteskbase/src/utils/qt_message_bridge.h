#pragma once

#include <QtGlobal>

// Qt's own messages (QML warnings included) as log records, so they reach
// the same outputs in the same format as ours.
void qtMessageBridge(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace utils {

// Replaces Qt's message handler with qtMessageBridge; the previous handler is
// not kept.
void installQtMessageHandler();

// Stops in an attached debugger; does nothing otherwise.
void breakIfDebugged();

// Qt message type to log level: debug 0, info 1, warning 2, critical 3,
// fatal 4, anything else 0.
int levelForQtMessage(QtMsgType type);

} // namespace utils
