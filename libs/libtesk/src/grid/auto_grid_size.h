#pragma once

#include <QObject>

// Computes the tile size of the automatic video grid for QML. Created by QML.
// The layout solver arrives with the grid subsystem; this form carries the type.
class AutoGridSize : public QObject {
    Q_OBJECT

public:
    explicit AutoGridSize(QObject* parent = nullptr);
    static void registerType();
};
