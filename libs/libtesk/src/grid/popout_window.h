#pragma once

#include <QPoint>
#include <QQuickWindow>
#include <QRect>
#include <QRegion>
#include <QSize>

// A frameless, transparent top-level window that moves and resizes itself
// from its own mouse moves once QML starts a drag or a resize, since there is
// no system frame to do it. It can keep an aspect ratio, keep its size on a
// grid of bits (a capture region wants even sizes) and cut its inner area out
// of its input region so clicks pass through to what lies beneath. Created by
// QML; lives on the main thread.
class PopoutWindow : public QQuickWindow {
    Q_OBJECT
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(bool resizing READ resizing NOTIFY resizingChanged)
    Q_PROPERTY(int mouseBorder READ mouseBorder NOTIFY mouseBorderChanged)
    Q_PROPERTY(int resizeBorderSize READ resizeBorderSize WRITE setResizeBorderSize NOTIFY resizeBorderSizeChanged)
    Q_PROPERTY(float forceAspectRatio READ forceAspectRatio WRITE setForceAspectRatio NOTIFY forceAspectRatioChanged)
    Q_PROPERTY(QSize sizeMask READ sizeMask WRITE setSizeMask NOTIFY sizeMaskChanged)
    Q_PROPERTY(QRect inputCutout READ inputCutout WRITE setInputCutout NOTIFY inputCutoutChanged)
    Q_PROPERTY(
        bool inputCutoutEnabled READ inputCutoutEnabled WRITE setInputCutoutEnabled NOTIFY inputCutoutEnabledChanged)
    Q_PROPERTY(bool transparentToInput READ transparentToInput NOTIFY transparentToInputChanged)

public:
    enum Border {
        BorderOutside = 0,
        BorderTop = 1,
        BorderBottom = 2,
        BorderLeft = 4,
        BorderRight = 8,
        BorderTopLeft = BorderTop | BorderLeft,
        BorderTopRight = BorderTop | BorderRight,
        BorderBottomLeft = BorderBottom | BorderLeft,
        BorderBottomRight = BorderBottom | BorderRight,
    };
    Q_DECLARE_FLAGS(Borders, Border)
    Q_FLAG(Borders)

    explicit PopoutWindow(QWindow* parent = nullptr);
    ~PopoutWindow() override;

    bool dragging() const { return dragging_; }
    bool resizing() const { return resizing_; }
    int mouseBorder() const { return mouseBorder_; }
    int resizeBorderSize() const { return resizeBorderSize_; }
    float forceAspectRatio() const { return forceAspectRatio_; }
    QSize sizeMask() const { return sizeMask_; }
    QRect inputCutout() const { return inputCutout_; }
    bool inputCutoutEnabled() const { return inputCutoutEnabled_; }
    bool transparentToInput() const { return transparentToInput_; }

    void setResizeBorderSize(int value);
    void setForceAspectRatio(float value);
    // Applies from the next size change on.
    void setSizeMask(QSize value);
    void setInputCutout(const QRect& value);
    void setInputCutoutEnabled(bool value);

    // The size the window may take: at least its minimum size, the forced
    // ratio, and the mask's bits cleared.
    QSize restrictedSize(QSize size) const;
    // The part of the window that takes input while the cut-out applies: the
    // frame around the inner rectangle. The cut-out's position gives the left
    // and top margins, its size one more than the right and bottom margins.
    QRegion cutoutRegion() const;

    Q_INVOKABLE void startDrag(QPoint localMousePos);
    // The resize follows `mouseBorder`, which hover tracking froze at the press.
    Q_INVOKABLE void startResize(QPoint localMousePos, PopoutWindow::Borders borderInfo);
    Q_INVOKABLE void stopDrag();

    static void registerType();

public slots:
    void close();

signals:
    void draggingChanged();
    void resizingChanged();
    void mouseBorderChanged();
    void resizeBorderSizeChanged();
    void forceAspectRatioChanged();
    void sizeMaskChanged();
    void inputCutoutChanged();
    void inputCutoutEnabledChanged();
    void transparentToInputChanged();
    void closing();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void updateCutoutMask();
    void reapplyWindowSizeRestrictions();
    // Whether the cursor is over the part that takes input; nothing runs it on
    // a schedule, callers decide when it matters.
    void testMouseInCutoutMask();

private:
    void updateMouseBorder(QPoint globalPos);

    bool dragging_ = false;
    bool resizing_ = false;
    int resizeBorderSize_ = 8;
    float forceAspectRatio_ = -1.0f;
    QSize sizeMask_ { 0, 0 };
    bool transparentToInput_ = false;
    bool inputCutoutEnabled_ = false;
    QPoint grabPoint_;
    int mouseBorder_ = BorderOutside;
    QRect startGeometry_;
    QRect inputCutout_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PopoutWindow::Borders)
