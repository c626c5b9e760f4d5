#pragma once

#include <QList>
#include <QObject>
#include <QThread>

#include <ostream>

class DecoderThread;

// Owns the decoder thread slots and the encoder threads, and tells the
// application when one of them has gone, so that shutdown can wait for all
// of them. Lives on the main thread.
class VideoThreadManager : public QObject {
    Q_OBJECT

public:
    // idealThreadCount is the machine's by default; tests pass others.
    explicit VideoThreadManager(QObject* parent = nullptr, int idealThreadCount = QThread::idealThreadCount());
    ~VideoThreadManager() override;

    static VideoThreadManager* instance() { return instance_; }

    void assignDecoderToThread(QObject* decoder);
    void assignEncoderToThread(QObject* encoder);
    bool hasRunningThreads() const;
    int decoderSlotCount() const { return decoderThreads_.size(); }
    const QList<DecoderThread*>& decoderThreads() const { return decoderThreads_; }
    int encoderThreadCount() const { return encoderThreads_.size(); }

signals:
    void threadFinished();

private slots:
    void encoderThreadDestroyed(QObject* obj);

private:
    static VideoThreadManager* instance_;
    QList<DecoderThread*> decoderThreads_;
    QList<QObject*> encoderThreads_;
};

std::ostream& operator<<(std::ostream& os, const VideoThreadManager& manager);
