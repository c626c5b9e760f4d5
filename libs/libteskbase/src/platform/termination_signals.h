#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a
// desktop session ending or Ctrl+C in a terminal ends a program in order
// (for the client: settings written, services closed, like closing the main
// window).
// The handler only writes the signal number into a pipe; everything else
// happens in the event loop. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private slots:
    void readPipe();

private:
    QSocketNotifier* notifier_ = nullptr;
};
