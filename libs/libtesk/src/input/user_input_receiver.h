#pragma once

#include <QObject>

// Shows the remote pointer of a received screen share. Created by QML.
// Its behaviour arrives with the input subsystem; this form carries the type.
class UserInputReceiver : public QObject {
    Q_OBJECT

public:
    explicit UserInputReceiver(QObject* parent = nullptr);
    static void registerType();
};
