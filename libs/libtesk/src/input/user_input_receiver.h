#pragma once

#include <QObject>

// Shows the remote pointer of a received screen share. Created by QML.
// It carries the type for QML and does nothing yet.
class UserInputReceiver : public QObject {
    Q_OBJECT

public:
    explicit UserInputReceiver(QObject* parent = nullptr);
    static void registerType();
};
