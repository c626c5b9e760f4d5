#include "codec/decoder_thread.h"

#include <QThread>

void DecoderThread::addDecoder(QObject* decoder)
{
    if (!thread_) {
        thread_ = new QThread(this);
        thread_->setObjectName(QStringLiteral("DecoderThread"));
        thread_->start(QThread::NormalPriority);
        ++liveThreadCount_;
        emit started();
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        connect(thread_, &QObject::destroyed, this, &DecoderThread::threadDestroyed);
    }
    ++decoderCount_;
    decoder->moveToThread(thread_);
    connect(decoder, &QObject::destroyed, this, &DecoderThread::removeDecoder);
}

void DecoderThread::removeDecoder(QObject*)
{
    if (--decoderCount_ > 0)
        return;
    // The thread deletes itself once its loop has ended; a decoder arriving
    // meanwhile gets a new thread.
    thread_->quit();
    thread_ = nullptr;
}

void DecoderThread::threadDestroyed(QObject*)
{
    if (--liveThreadCount_ == 0)
        emit finished();
}
