#pragma once

#include <QString>
#include <Qt>

// Key names for shortcuts and the global key listener.
namespace utils {

// Shift/Control/Meta/Alt keys give their modifier flag; any other key 0.
Qt::KeyboardModifiers modifierForKey(int key);

// "Shift", "Ctrl", "Meta", "Alt" for the modifier keys, "FN" for Key_F32
// (where keyboards report their Fn key), else the portable key-sequence text.
QString keyName(int key);

} // namespace utils
