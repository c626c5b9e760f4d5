/*
 * Looks up screens in a caller's list in order, handing back the caller's primary rectangle when
 * none matches, and tests whether one rectangle lies within another.
 */
#include "screen_geometry.h"

namespace screen_geometry {

bool containsGeometry(const QRect& virtualGeometry, const QRect& rect)
{
    // isNull needs zero width and zero height.
    if (virtualGeometry.isNull() || rect.isNull())
        return false;
    return virtualGeometry.contains(rect, false);
}

QRect byName(const QList<Screen>& screens, const QString& name, const QRect& primary)
{
    for (const Screen& s : screens) {
        if (s.name == name)
            return s.geometry;
    }
    return primary;
}

QRect byPoint(const QList<Screen>& screens, const QPoint& point, const QRect& primary)
{
    for (const Screen& s : screens) {
        if (s.geometry.contains(point, true))
            return s.geometry;
    }
    return primary;
}

} // namespace screen_geometry
