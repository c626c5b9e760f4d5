#pragma once

#include <QMetaType>
#include <QPoint>

namespace marlix {
class MouseState;
}

// One pointer sample of a shared screen: buttons and the position relative to
// the shared region. Copied by value through queued signals between threads.
class UserInputMouseState {
public:
    UserInputMouseState() = default;
    // Higher button bits than the three we know are ignored; the pixel
    // position never travels, so it stays unknown.
    explicit UserInputMouseState(const marlix::MouseState& state);

    // Thousandths of the region, truncated toward zero; outside the region
    // (-1.0) this gives -1000.
    void toMouseState(marlix::MouseState& state) const;

    static void registerType();

    bool left = false;
    bool right = false;
    bool other = false;
    QPoint position { -1, -1 };
    double x = -1.0;
    double y = -1.0;
};

Q_DECLARE_METATYPE(UserInputMouseState)
