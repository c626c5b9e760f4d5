#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

// Gathers the pictures of the process's video streams so that those arriving
// close together are presented in one go, and the window draws them in one
// frame. Streams run unsynchronised: three cameras and a shared screen at 20
// pictures a second each would otherwise wake a frame with each picture, 80
// a second, where 20 to 30 show every one of them. A picture waits at most
// half its stream's picture interval (and never longer than maxHoldMs), and
// never past its stream's next picture: one that arrives while an older one
// of its stream waits presents everything waiting first, so no picture is
// replaced unseen. The first pictures of a stream, whose pace is not known
// yet, go out at once.
//
// That pays only where each picture presented apart costs a frame of its
// own, drawn on the main thread (Qt Quick's software renderer); with OpenGL
// Qt Quick draws at the display's pace and takes whatever arrived since its
// last frame into the next one, and a held picture is only late. So the
// pacer gathers only once told to (setGathering); until then, and after,
// every picture goes out as it comes. Created by the application object,
// which tells it the renderer; lives on the main thread.
class PicturePacer : public QObject {
    Q_OBJECT

public:
    struct Timings {
        // A picture's wait, as a share of its stream's picture interval: what
        // the pictures of the other streams have to catch up with it.
        double holdShare = 0.5;
        // The longest any picture waits, however slow its stream: about the
        // delay at which a picture starts to lag its sound.
        int maxHoldMs = 25;
        // A gap this long is a pause of the stream, not its pace.
        int pauseMs = 1000;
    };

    explicit PicturePacer(QObject* parent = nullptr);
    PicturePacer(Timings timings, QObject* parent = nullptr);
    ~PicturePacer() override;

    // The application's pacer, or null without one (pictures then go out at once).
    static PicturePacer* instance() { return instance_; }

    // Whether pictures wait for each other. Turned off, whatever waits goes
    // out at once, and so does every picture after it.
    void setGathering(bool gathering);
    bool gathering() const { return gathering_; }

    // Tests replace the monotonic clock, in milliseconds, that paces and holds
    // are measured on.
    void setClock(std::function<qint64()> nowMs);

    // Hands in a stream's newest picture; `present` shows it when its time
    // comes. `stream` names the stream only, it is never dereferenced.
    void submit(const void* stream, std::function<void()> present);
    // Drops the stream's waiting picture and its pace: the stream's views
    // stopped, or its owner is going away.
    void withdraw(const void* stream);

    int waiting() const { return static_cast<int>(waiting_.size()); }

signals:
    // Pictures presented together, once per batch.
    void presented(int pictures);

private:
    struct Pace {
        qint64 lastArrivalMs = -1;
        double intervalMs = 0; // 0 while unknown
    };
    struct Waiting {
        const void* stream;
        std::function<void()> present;
        qint64 dueMs;
    };

    qint64 nowMs() const;
    void dueTimeout();
    void presentWaiting();
    void scheduleDue();

    Timings timings_;
    bool gathering_ = false;
    QElapsedTimer clock_;
    std::function<qint64()> nowMs_;
    QTimer dueTimer_;
    QHash<const void*, Pace> paces_;
    std::vector<Waiting> waiting_;
    static PicturePacer* instance_;
};
