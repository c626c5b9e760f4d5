#pragma once

#include "platform/keyboard_hook.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <memory>
#include <ostream>

// Reports presses and releases of registered keys anywhere in the system,
// also while the client has no focus, for push-to-talk and key combinations.
// One per process, held by the application object and created before the QML
// engine; the key-combination types find it through instance(). The keyboard
// source is installed while at least one key is registered.
// Lives on the main thread: the keyboard source reports from its event loop.
class GlobalKeyListener : public QObject {
    Q_OBJECT

public:
    enum Status {
        NotInstalled = 0,
        Installed = 1,
        InstallFailed = 3,
    };
    Q_ENUM(Status)

    // The keyboard source of the running platform.
    GlobalKeyListener();
    explicit GlobalKeyListener(std::unique_ptr<KeyboardHook> hook);
    ~GlobalKeyListener() override;

    static GlobalKeyListener* instance() { return instance_; }
    // The keys that can be registered, in a fixed order, built once on first use.
    static const QList<int>& supportedKeys();
    // The Qt key of a virtual-key code 0 to 255; Qt::Key_unknown for codes
    // that have none.
    static Qt::Key keyForVirtualKey(unsigned int vkCode);

signals:
    void keyDown(Qt::Key key);
    void keyUp(Qt::Key key);

public slots:
    // Unsupported keys are refused with false. A failed install still counts
    // the registration and returns true, and is not retried.
    bool registerKey(int key);
    bool registerKey(Qt::Key key);
    void unregisterKey(int key);
    void unregisterKey(Qt::Key key);
    void unregisterAllKeys();
    Status status() const { return status_; }
    void onKeyEvent(Qt::Key key, bool isKeyDown);

private:
    void start();
    void stop();
    void hookProcedure(int code, unsigned int message, const KeyboardHookEvent& event);

    static GlobalKeyListener* instance_;

    QMap<int, int> registeredKeys_;
    QSet<int> heldKeys_;
    Status status_ = NotInstalled;
    std::unique_ptr<KeyboardHook> hook_;
};

std::ostream& operator<<(std::ostream& os, const GlobalKeyListener& listener);
