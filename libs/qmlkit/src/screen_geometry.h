#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// The kit's screen rules as pure functions over plain rectangles, so they can
// be checked with any arrangement of screens (the test platforms have one).
namespace screen_geometry {

struct Screen {
    QString name;
    QRect geometry;
};

// Edges may touch: a window flush with the virtual desktop's border is inside.
bool containsGeometry(const QRect& virtualGeometry, const QRect& rect);

// First screen with that name, else the primary's geometry.
QRect byName(const QList<Screen>& screens, const QString& name, const QRect& primary);

// First screen in the given order that properly contains the point: a point on
// an edge belongs to no screen, so it falls back to the primary.
QRect byPoint(const QList<Screen>& screens, const QPoint& point, const QRect& primary);

} // namespace screen_geometry
