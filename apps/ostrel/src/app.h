#pragma once

#include "orbelle.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <ostream>

// The client's one application object, built on the stack by main. It parses
// the command line, completes the logging set-up, prepares the QML engine and
// loads "qrc:/main.qml"; the event loop ends only through shutdown().
// Lives on the main thread.
class App : public QApplication {
    Q_OBJECT
    Q_PROPERTY(bool quitting READ quitting NOTIFY quittingChanged)

public:
    App(int& argc, char** argv);
    ~App() override;

    // Runs the event loop; its value becomes the exit code.
    int mainLoop();

    // Orderly shutdown, once per process; asked by the main window's close.
    Q_INVOKABLE void shutdown();

    bool quitting() const { return quitting_; }

signals:
    void quittingChanged();

public slots:
    // Ends the event loop once the shutdown is complete.
    void checkedQuit();
    void qmlObjectCreated(QObject* object, const QUrl& url);

private:
    QUrl serviceUrl_;
    bool quitting_ = false;
    bool verboseLogging_ = false;
    Orbelle orbelle_;
    QQmlApplicationEngine engine_;
    // Set by qmlObjectCreated, which runs inside the engine's load: the
    // failure is thrown after load returns, never through Qt's frames.
    bool rootObjectMissing_ = false;
};

std::ostream& operator<<(std::ostream& os, const App& app);
