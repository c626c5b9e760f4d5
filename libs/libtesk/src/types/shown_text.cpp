/*
 * Shortens a text to the display limit, counted in UTF-16 units.
 */
#include "types/shown_text.h"

QString shownText(const QString& text)
{
    if (text.size() <= kMaxShownTextLength)
        return text;
    int length = kMaxShownTextLength;
    // A high surrogate in the last kept place has its partner beyond the cut, so 255 units stay
    // instead of 256.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}
