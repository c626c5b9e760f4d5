#pragma once

#include "types/user_input_mouse_state.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPoint>

#include <map>
#include <memory>

#include "platform/pointer_source.h"
class QScreen;

// Paints the system cursor into grabbed screen pictures. Cursor pictures are
// cached by the cursor's serial and fetched again at most every 5 s. Lives on
// the capture thread with its screen device; holds QImages only, never
// QPixmaps, which belong to the GUI thread.
class MouseCursorManager : public QObject {
    Q_OBJECT

public:
    struct Entry {
        qint64 lastUpdateMs = -1; // monotonic; the wall clock would look up the time zone every frame
        QPoint hotspot;
        QImage colorImage; // null for a monochrome cursor
        // Monochrome: the AND mask over the XOR mask, white for set bits.
        QImage maskImage;
    };

    static constexpr int refreshMs = 5000;

    // Without a source the system pointer is used.
    explicit MouseCursorManager(QObject* parent = nullptr, std::unique_ptr<PointerSource> source = {});
    ~MouseCursorManager() override;

    // Where the pointer is on the desktop; false when it cannot be told.
    bool pointerPosition(QPoint* position);
    // Paints the current cursor with its hot spot at position (image
    // coordinates), scaled for the screen's logical dpi.
    void drawCursor(QImage& image, QPoint position, QScreen* screen);
    static void paintCursor(QImage& image, QPoint position, double scale, const Entry& entry);

private:
    PointerSource& source();

    std::unique_ptr<PointerSource> source_;
    std::map<unsigned long, Entry> cache_;
    QElapsedTimer clock_;
};

// The pointer as one sample: desktop position and buttons; x and y stay
// unknown (-1) for the pointer capture to fill in.
UserInputMouseState queryMouseState(PointerSource& source);
