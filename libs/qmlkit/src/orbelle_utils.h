#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

class QScreen;

// Screens, cursor and clipboard for the kit's QML. Lives on the GUI thread.
// Cursor and virtual geometry are polled (the platform announces neither
// reliably) and announced only when they really change; the cursor is polled
// only while cursorPosChanged has a receiver.
class OrbelleUtils : public QObject {
    Q_OBJECT
    Q_PROPERTY(QPoint cursorPos READ getCursorPos NOTIFY cursorPosChanged)
    Q_PROPERTY(QRect virtualScreenGeometry READ virtualScreenGeometry WRITE setVirtualScreenGeometry NOTIFY
            virtualScreenGeometryChanged)
    Q_PROPERTY(QScreen* primaryScreen READ primaryScreen WRITE setPrimaryScreen NOTIFY primaryScreenChanged)

public:
    explicit OrbelleUtils(QObject* parent = nullptr);

    QRect virtualScreenGeometry() const { return virtualScreenGeometry_; }
    void setVirtualScreenGeometry(const QRect& rect);
    QScreen* primaryScreen() const { return primaryScreen_; }

    Q_INVOKABLE bool virtualScreenContainsGeometry(const QRect& rect) const;
    Q_INVOKABLE QRect getScreenGeometry(const QString& name) const;
    Q_INVOKABLE QRect getScreenGeometry(int x, int y) const;
    Q_INVOKABLE QPoint getCursorPos() const;
    Q_INVOKABLE void copyToClipboard(const QString& text) const;
    bool cursorPollActive() const;

public slots:
    void updateCursorPosition();
    void setPrimaryScreen(QScreen* screen);
    void updateVirtualGeometry();

signals:
    void cursorPosChanged();
    void virtualScreenGeometryChanged(const QRect& rect);
    void primaryScreenChanged(QScreen* screen);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void pollCursor();

    QScreen* primaryScreen_ = nullptr;
    QRect virtualScreenGeometry_;
    QPoint cursorPos_;
    QTimer cursorTimer_;
    QTimer geometryTimer_;
};
