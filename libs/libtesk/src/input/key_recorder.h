#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Records the supported keys held down, in the order they went down, while a
// user chooses a key combination, and gives a key list its display text.
// Created by QML; lives on the main thread and hears the global key listener
// through queued connections.
class KeyRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QList<int> pressedKeys READ pressedKeys NOTIFY pressedKeysChanged)

public:
    explicit KeyRecorder(QObject* parent = nullptr);
    ~KeyRecorder() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    QList<int> pressedKeys() const { return pressedKeys_; }

    // "FN" first, then the modifiers, then the other keys by code, joined by " + ".
    Q_INVOKABLE QString keyList2String(const QList<int>& keyList) const;

    static void registerType();

signals:
    void enabledChanged(bool enabled);
    void pressedKeysChanged(QList<int> newPressedKeys, QList<int> oldPressedKeys);
    void keyPressed(int key);
    void keyReleased(int key);

private slots:
    void onKeyDownEvent(Qt::Key key);
    void onKeyUpEvent(Qt::Key key);

private:
    bool enabled_ = false;
    QList<int> pressedKeys_;
};
