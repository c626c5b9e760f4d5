#pragma once

#include <QObject>

// Records the key combination the user presses, for the shortcut settings. Created by QML.
// Its behaviour arrives with the input subsystem; this form carries the type.
class KeyRecorder : public QObject {
    Q_OBJECT

public:
    explicit KeyRecorder(QObject* parent = nullptr);
    static void registerType();
};
