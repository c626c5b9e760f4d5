#pragma once

#include <QString>

// Texts from the meeting service that are only shown (display names, cities,
// initials, room names) are cut to this many UTF-16 units where they enter the
// models: the event stream's frame cap still lets one name be 16 MiB, which the
// views would lay out in full and every record of the participant would carry.
constexpr int kMaxShownTextLength = 256;

// The text, cut to kMaxShownTextLength without splitting a surrogate pair.
QString shownText(const QString& text);
