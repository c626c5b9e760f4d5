#include "codec/video_thread_manager.h"

#include "codec/decoder_thread.h"
#include "flog/flog.h"

#include <QThread>

#include <algorithm>

VideoThreadManager* VideoThreadManager::instance_ = nullptr;

namespace {
// A codec finishes its current frame within this bound even at 1080p.
constexpr unsigned long shutdownWaitMs = 5000;
// A 640x480 stream at 30 a second takes about this much of a processor.
constexpr double equalLoadCores = 0.05;
} // namespace

VideoThreadManager::VideoThreadManager(QObject* parent, int idealThreadCount)
    : QObject(parent)
{
    // Leave two logical processors to the main thread and the encoders.
    const int slotCount = std::max(1, idealThreadCount - 2);
    for (int i = 0; i < slotCount; ++i) {
        auto* slot = new DecoderThread;
        connect(slot, &DecoderThread::finished, this, &VideoThreadManager::threadFinished);
        decoderThreads_ << slot;
    }
    instance_ = this;
}

VideoThreadManager::~VideoThreadManager()
{
    // The application quits only once no thread is left; should a caller skip
    // that wait, end the threads here, because destroying a running QThread
    // aborts the process.
    if (hasRunningThreads()) {
        FLOG_ERROR << "video threads still running at destruction" << flog::make_field("obj", *this);
        for (QThread* thread : findChildren<QThread*>()) {
            thread->quit();
            thread->wait(shutdownWaitMs);
        }
        for (DecoderThread* slot : qAsConst(decoderThreads_)) {
            for (QThread* thread : slot->findChildren<QThread*>()) {
                thread->quit();
                thread->wait(shutdownWaitMs);
            }
        }
    }
    qDeleteAll(decoderThreads_);
    if (instance_ == this)
        instance_ = nullptr;
}

void VideoThreadManager::assignDecoderToThread(QObject* decoder)
{
    if (decoderThreads_.isEmpty()) {
        FLOG_DEBUG << "no thread found to place decoder in..." << flog::make_field("obj", *this)
                   << flog::make_field("decoder", decoder->metaObject()->className())
                   << flog::make_field("threadCount", 0);
        return;
    }
    // The load a decoder brings is the CPU time its frames take, which
    // differs a hundredfold between streams: a slot is chosen by what its
    // decoders took lately. Loads this close count as equal (a decoder that
    // has not decoded yet brings none), and then fewer decoders win.
    DecoderThread* best = decoderThreads_.first();
    double bestLoad = best->load();
    for (DecoderThread* slot : qAsConst(decoderThreads_)) {
        const double load = slot->load();
        const bool lighter = load < bestLoad - equalLoadCores;
        const bool asLight = load <= bestLoad + equalLoadCores;
        if (lighter || (asLight && slot->decoderCount() < best->decoderCount())) {
            best = slot;
            bestLoad = load;
        }
    }
    best->addDecoder(decoder);
}

void VideoThreadManager::assignEncoderToThread(QObject* encoder)
{
    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("EncodingThread"));
    encoderThreads_ << thread;
    encoder->moveToThread(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(encoder, &QObject::destroyed, thread, &QThread::quit);
    connect(thread, &QObject::destroyed, this, &VideoThreadManager::encoderThreadDestroyed);
    thread->start(QThread::HighPriority);
}

bool VideoThreadManager::hasRunningThreads() const
{
    for (const DecoderThread* slot : decoderThreads_)
        if (slot->decoderCount() > 0 || slot->hasThread() || slot->liveThreadCount() > 0)
            return true;
    return !encoderThreads_.isEmpty();
}

void VideoThreadManager::encoderThreadDestroyed(QObject* obj)
{
    encoderThreads_.removeOne(obj);
    emit threadFinished();
}

std::ostream& operator<<(std::ostream& os, const VideoThreadManager& manager)
{
    return os << "VideoThreadManager[slots=" << manager.decoderSlotCount() << "]";
}
