#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QVideoFrame>

class QAbstractVideoSurface;
class VideoPictureSurface;

// A video source's pictures drawn by any of Qt Quick's renderers. The
// VideoOutput draws only with OpenGL (its nodes are shaders), so where Qt Quick
// falls back to its software scene graph (a desktop without OpenGL) the views
// show this instead. It takes the same sources as a VideoOutput: an object
// with a writable "videoSurface" property (a VideoDecoder), which then
// presents its I420 pictures to a surface of this item. Each picture is
// turned into RGB only when it is drawn, so a source faster than the window
// costs no conversions that nobody sees, and at no more pixels than it covers
// on the screen, so a sender's 4K screen in a window's media area costs what
// the area's pixels do; hidden, it draws nothing and only
// tells whether pictures come (hasPicture). Lives on the main thread; the
// scene graph reads the picture while the main thread waits for it.
class VideoPicture : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)

public:
    // The VideoOutput's values, so views can pass its fill modes.
    enum FillMode {
        Stretch = Qt::IgnoreAspectRatio,
        PreserveAspectFit = Qt::KeepAspectRatio,
        PreserveAspectCrop = Qt::KeepAspectRatioByExpanding
    };
    Q_ENUM(FillMode)

    explicit VideoPicture(QQuickItem* parent = nullptr);
    ~VideoPicture() override;

    static void registerType();

    // The surface is a picture item's, which draws pictures of every size as
    // they are (unlike the VideoOutput's, which wants an even height).
    static bool isPictureSurface(const QAbstractVideoSurface* surface);

    QObject* source() const { return source_; }
    void setSource(QObject* source);
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode);
    // A picture arrived since the source started its surface: the item draws it.
    bool hasPicture() const { return frame_.isValid(); }

    // Where a picture of pictureSize goes in an item of itemSize, and which
    // part of the picture shows there.
    struct Placement {
        QRectF target;
        QRectF source;
    };
    static Placement place(QSizeF itemSize, QSize pictureSize, FillMode mode);

    // Which part of a picture is turned into RGB for a placement, and at how
    // many pixels: the part that shows (from even coordinates, so that its
    // chroma starts at whole samples), scaled down to the device pixels it
    // covers where it has more of them in both directions; else the whole
    // picture as it is, which the renderer scales.
    struct Conversion {
        QRect source;
        QSize size;
        bool operator==(const Conversion& o) const { return source == o.source && size == o.size; }
        bool operator!=(const Conversion& o) const { return !(*this == o); }
    };
    static Conversion convert(const Placement& placement, QSize pictureSize, qreal devicePixelRatio);

signals:
    void sourceChanged();
    void fillModeChanged();
    void hasPictureChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    friend class VideoPictureSurface;
    void present(const QVideoFrame& frame);
    void clear();

    QPointer<QObject> source_;
    VideoPictureSurface* surface_ = nullptr;
    FillMode fillMode_ = PreserveAspectFit;
    QVideoFrame frame_;
    bool frameDirty_ = false;
    // What the texture shown holds (render side).
    Conversion converted_;
};
