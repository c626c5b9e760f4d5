#pragma once

#include <QList>
#include <QObject>

// Reports presses and releases of selected keys anywhere in the system, for
// push-to-talk and key combinations. One per process, held by the application
// object; the key-combination types find it through instance(). The system
// keyboard source is started by its users once they register keys.
class GlobalKeyListener : public QObject {
    Q_OBJECT

public:
    GlobalKeyListener();
    ~GlobalKeyListener() override;

    static GlobalKeyListener* instance() { return instance_; }
    // The keys that can be watched, built once on first use.
    static const QList<int>& supportedKeys();

private:
    static GlobalKeyListener* instance_;
};
