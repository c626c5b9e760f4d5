#pragma once

#include <QList>
#include <QObject>
#include <QSet>

// Recognises one key combination among the globally watched keys: pressed
// while every key of the list is held, in whatever order they went down.
// Push-to-talk binds its key list to the user's setting. Created by QML; lives
// on the main thread and hears the global key listener one event-loop turn
// after the keyboard source, through queued connections.
class KeyCombinationListener : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<int> keyList READ keyList WRITE setKeyList NOTIFY keyListChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)

public:
    explicit KeyCombinationListener(QObject* parent = nullptr);
    ~KeyCombinationListener() override;

    QList<int> keyList() const { return keyList_; }
    void setKeyList(const QList<int>& keyList);
    bool pressed() const { return pressed_; }

    static void registerType();

signals:
    void keyListChanged(QList<int> keyList);
    void combinationPressed(QList<int> keyList);
    void combinationReleased(QList<int> keyList);
    void pressedChanged(bool pressed);

private slots:
    void onKeyDown(Qt::Key key);
    void onKeyUp(Qt::Key key);

private:
    void releaseKeys();
    void updatePressed();

    QList<int> keyList_;
    QSet<int> heldKeys_;
    bool pressed_ = false;
};
