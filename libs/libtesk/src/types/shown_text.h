#pragma once

#include <QString>

// Texts from the meeting service that are only shown (display names, cities,
// initials, room names) are cut to this many UTF-16 units where they enter the
// models: the event stream's frame cap still lets one name be 16 MiB, which the
// views would lay out in full and every record of the participant would carry.
constexpr int kMaxShownTextLength = 256;

// The text, cut to kMaxShownTextLength without splitting a surrogate pair.
QString shownText(const QString& text);

// True for the characters that set the direction of the text around them:
// the embeddings and overrides (U+202A to U+202E), the isolates (U+2066 to
// U+2069) and the marks (U+200E, U+200F, U+061C). In a text from someone
// else they make "exe.live" of "evil.exe"; ShownText.js drops the same
// characters from names.
bool isDirectionControl(QChar c);

// The text without its direction controls. Right-to-left letters keep their
// own direction: only the characters that would force one go.
QString withoutDirectionControls(const QString& text);
