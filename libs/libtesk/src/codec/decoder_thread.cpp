#include "codec/decoder_thread.h"

#include "codec/decoder_base.h"
#include "codec/decoder_turns.h"
#include "flog/flog.h"

#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Linux keeps a nice value per thread: set from inside the thread, on its own
// id, it leaves the process's other threads as they are.
void lowerOwnThreadsShare()
{
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return;
    const int wanted = std::max(current, DecoderThread::niceValue);
    if (wanted != current && setpriority(PRIO_PROCESS, tid, wanted) != 0)
        FLOG_WARNING << "could not lower the decoder thread's share of the processor"
                     << flog::make_field("nice", wanted) << flog::make_field("error", std::strerror(errno));
}

} // namespace

void DecoderThread::addDecoder(QObject* decoder)
{
    if (!thread_) {
        thread_ = new QThread(this);
        thread_->setObjectName(QStringLiteral("DecoderThread"));
        // Emitted on the new thread itself, before its loop runs anything.
        connect(thread_, &QThread::started, thread_, lowerOwnThreadsShare, Qt::DirectConnection);
        turns_ = new DecoderTurns;
        turns_->moveToThread(thread_);
        connect(thread_, &QThread::finished, turns_, &QObject::deleteLater);
        thread_->start(QThread::NormalPriority);
        ++liveThreadCount_;
        emit started();
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        connect(thread_, &QObject::destroyed, this, &DecoderThread::threadDestroyed);
    }
    ++decoderCount_;
    if (auto* codec = qobject_cast<DecoderBase*>(decoder)) {
        turns_->join(codec);
        codec->setTurns(turns_);
    }
    decoder->moveToThread(thread_);
    connect(decoder, &QObject::destroyed, this, &DecoderThread::removeDecoder);
}

double DecoderThread::load() const
{
    return turns_ ? turns_->load() : 0.0;
}

void DecoderThread::removeDecoder(QObject*)
{
    if (--decoderCount_ > 0)
        return;
    // The thread deletes itself once its loop has ended; a decoder arriving
    // meanwhile gets a new thread.
    thread_->quit();
    thread_ = nullptr;
    turns_ = nullptr;
}

void DecoderThread::threadDestroyed(QObject*)
{
    if (--liveThreadCount_ == 0)
        emit finished();
}
