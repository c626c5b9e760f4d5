#pragma once

#include <QObject>

// Recognises a key combination among the globally watched keys. Created by QML.
// Its behaviour arrives with the input subsystem; this form carries the type.
class KeyCombinationListener : public QObject {
    Q_OBJECT

public:
    explicit KeyCombinationListener(QObject* parent = nullptr);
    static void registerType();
};
