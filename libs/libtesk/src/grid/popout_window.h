#pragma once

#include <QQuickWindow>

// A frameless window that shows media apart from the main window. Created by
// QML. Its resizing by the borders arrives with the window subsystem; this
// form carries the type and its border flags.
class PopoutWindow : public QQuickWindow {
    Q_OBJECT

public:
    enum Border {
        BorderOutside = 0,
        BorderTop = 1,
        BorderBottom = 2,
        BorderLeft = 4,
        BorderRight = 8,
        BorderTopLeft = BorderTop | BorderLeft,
        BorderTopRight = BorderTop | BorderRight,
        BorderBottomLeft = BorderBottom | BorderLeft,
        BorderBottomRight = BorderBottom | BorderRight,
    };
    Q_DECLARE_FLAGS(Borders, Border)
    Q_FLAG(Borders)

    explicit PopoutWindow(QWindow* parent = nullptr);
    static void registerType();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PopoutWindow::Borders)
