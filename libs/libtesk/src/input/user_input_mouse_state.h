#pragma once

#include <QMetaType>
#include <QPoint>
#include <QPointF>

// The pointer state of a shared screen: buttons, the position relative to the
// shared region (0 to 1 inside, -1 outside) and the pixel position.
struct UserInputMouseState {
    bool leftButton = false;
    bool rightButton = false;
    bool otherButton = false;
    QPointF relativePos { -1, -1 };
    QPoint pixelPos { -1, -1 };

    static void registerType();
};

Q_DECLARE_METATYPE(UserInputMouseState)
