#pragma once

#include <QQuickItem>

// The item that places the participant tiles in an automatic grid. Created by
// QML. Placing arrives with the grid subsystem; this form carries the type.
class VideoAutoGrid : public QQuickItem {
    Q_OBJECT

public:
    explicit VideoAutoGrid(QQuickItem* parent = nullptr);
    static void registerType();
};
