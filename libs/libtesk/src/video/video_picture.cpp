#include "video/video_picture.h"

#include "flog/flog.h"
#include "types/qml_module.h"

#include <QAbstractVideoSurface>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QVideoSurfaceFormat>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <cmath>
#include <memory>

// The surface a source presents to. Ours alone: a new source gets a new
// surface, and deleting the old one is what takes it off the old source's list
// (a VideoDecoder keeps a surface until it is destroyed).
class VideoPictureSurface : public QAbstractVideoSurface {
public:
    explicit VideoPictureSurface(VideoPicture* item)
        : QAbstractVideoSurface(item)
        , item_(item)
    {
    }

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        if (type != QAbstractVideoBuffer::NoHandle)
            return {};
        return { QVideoFrame::Format_YUV420P };
    }

    bool present(const QVideoFrame& frame) override
    {
        if (!isActive() || frame.pixelFormat() != QVideoFrame::Format_YUV420P) {
            setError(IncorrectFormatError);
            return false;
        }
        item_->present(frame);
        return true;
    }

    void stop() override
    {
        item_->clear();
        QAbstractVideoSurface::stop();
    }

private:
    VideoPicture* item_;
};

namespace {

// The picture's node and the texture it shows: the node owns it here, so the
// texture goes on the render thread with the node whatever the Qt version's
// image node does with textures it was given.
class PictureNode : public QSGNode {
public:
    explicit PictureNode(QSGImageNode* image)
        : image_(image)
    {
        appendChildNode(image_);
    }
    ~PictureNode() override { delete texture_; }

    QSGImageNode* image() const { return image_; }
    void setTexture(QSGTexture* texture)
    {
        image_->setTexture(texture);
        delete texture_;
        texture_ = texture;
    }

private:
    QSGImageNode* image_;
    QSGTexture* texture_ = nullptr;
};

// The part `source` of the picture in RGB at `drawn` pixels, as libyuv's ARGB
// is laid out in memory (B, G, R, A on this little-endian machine), which is
// QImage's RGB32. BT.601, studio range: what the VideoOutput's shader makes of
// an I420 frame without colour space. `source` starts at even coordinates, so
// its chroma starts at whole samples.
QImage toImage(QVideoFrame frame, const QRect& source, QSize drawn)
{
    if (!frame.map(QAbstractVideoBuffer::ReadOnly))
        return {};
    const uchar* y = frame.bits(0) + source.y() * frame.bytesPerLine(0) + source.x();
    const uchar* u = frame.bits(1) + source.y() / 2 * frame.bytesPerLine(1) + source.x() / 2;
    const uchar* v = frame.bits(2) + source.y() / 2 * frame.bytesPerLine(2) + source.x() / 2;
    int strideY = frame.bytesPerLine(0);
    int strideU = frame.bytesPerLine(1);
    int strideV = frame.bytesPerLine(2);
    int failed = 0;
    // Written whole by the scaling: no need to clear it first.
    std::unique_ptr<uchar[]> scaled;
    if (drawn != source.size()) {
        const int chromaWidth = (drawn.width() + 1) / 2;
        const std::size_t lumaBytes = std::size_t(drawn.width()) * drawn.height();
        const std::size_t chromaBytes = std::size_t(chromaWidth) * ((drawn.height() + 1) / 2);
        scaled.reset(new uchar[lumaBytes + 2 * chromaBytes]);
        uchar* toY = scaled.get();
        uchar* toU = toY + lumaBytes;
        uchar* toV = toU + chromaBytes;
        failed = libyuv::I420Scale(y, strideY, u, strideU, v, strideV, source.width(), source.height(), toY,
            drawn.width(), toU, chromaWidth, toV, chromaWidth, drawn.width(), drawn.height(), libyuv::kFilterBox);
        y = toY;
        u = toU;
        v = toV;
        strideY = drawn.width();
        strideU = strideV = chromaWidth;
    }
    QImage image(drawn, QImage::Format_RGB32);
    if (!failed)
        failed = libyuv::I420ToARGB(
            y, strideY, u, strideU, v, strideV, image.bits(), image.bytesPerLine(), drawn.width(), drawn.height());
    frame.unmap();
    return failed ? QImage() : image;
}

} // namespace

VideoPicture::VideoPicture(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

VideoPicture::~VideoPicture() = default;

void VideoPicture::registerType()
{
    qmlRegisterType<VideoPicture>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoPicture");
}

bool VideoPicture::isPictureSurface(const QAbstractVideoSurface* surface)
{
    return dynamic_cast<const VideoPictureSurface*>(surface) != nullptr;
}

void VideoPicture::setSource(QObject* source)
{
    if (source == source_)
        return;
    delete surface_;
    surface_ = nullptr;
    clear();
    source_ = source;
    if (source_) {
        surface_ = new VideoPictureSurface(this);
        if (!source_->setProperty("videoSurface", QVariant::fromValue<QAbstractVideoSurface*>(surface_)))
            FLOG_WARNING << "video source takes no surface: nothing to draw"
                         << flog::make_field("source", source_->metaObject()->className());
    }
    emit sourceChanged();
}

void VideoPicture::setFillMode(FillMode mode)
{
    if (mode == fillMode_)
        return;
    fillMode_ = mode;
    emit fillModeChanged();
    update();
}

void VideoPicture::present(const QVideoFrame& frame)
{
    const bool had = hasPicture();
    frame_ = frame;
    frameDirty_ = true;
    // A hidden item only tells whether pictures come: it asks for no frame.
    if (isVisible())
        update();
    if (!had)
        emit hasPictureChanged();
}

void VideoPicture::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemVisibleHasChanged && value.boolValue)
        update();
    QQuickItem::itemChange(change, value);
}

void VideoPicture::clear()
{
    if (!hasPicture())
        return;
    frame_ = QVideoFrame();
    frameDirty_ = true;
    update();
    emit hasPictureChanged();
}

VideoPicture::Placement VideoPicture::place(QSizeF itemSize, QSize pictureSize, FillMode mode)
{
    const QRectF whole(QPointF(0, 0), QSizeF(pictureSize));
    const QRectF bounds(QPointF(0, 0), itemSize);
    if (mode == Stretch || pictureSize.isEmpty() || itemSize.isEmpty())
        return { bounds, whole };
    QSizeF scaled = QSizeF(pictureSize).scaled(itemSize, Qt::KeepAspectRatio);
    if (mode == PreserveAspectFit) {
        QRectF target(QPointF(0, 0), scaled);
        target.moveCenter(bounds.center());
        return { target, whole };
    }
    // Crop: the part of the picture with the item's aspect ratio, centred.
    scaled = itemSize.scaled(QSizeF(pictureSize), Qt::KeepAspectRatio);
    QRectF source(QPointF(0, 0), scaled);
    source.moveCenter(whole.center());
    return { bounds, source };
}

VideoPicture::Conversion VideoPicture::convert(const Placement& placement, QSize pictureSize, qreal devicePixelRatio)
{
    const Conversion whole { QRect(QPoint(0, 0), pictureSize), pictureSize };
    const QRect shown = placement.source.toAlignedRect() & whole.source;
    const QSize drawn(static_cast<int>(std::ceil(placement.target.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(placement.target.height() * devicePixelRatio)));
    if (shown.isEmpty() || drawn.isEmpty())
        return whole;
    QRect source = shown;
    source.setLeft(shown.left() & ~1);
    source.setTop(shown.top() & ~1);
    if (drawn.width() >= source.width() || drawn.height() >= source.height())
        return whole;
    return { source, drawn };
}

QSGNode* VideoPicture::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<PictureNode*>(oldNode);
    if (!frame_.isValid()) {
        delete node;
        frameDirty_ = false;
        return nullptr;
    }
    if (!node) {
        node = new PictureNode(window()->createImageNode());
        frameDirty_ = true;
    }
    const Placement placement = place(size(), frame_.size(), fillMode_);
    const Conversion wanted = convert(placement, frame_.size(), window()->effectiveDevicePixelRatio());
    if (frameDirty_ || wanted != converted_) {
        frameDirty_ = false;
        const QImage image = toImage(frame_, wanted.source, wanted.size);
        if (image.isNull()) {
            delete node;
            return nullptr;
        }
        node->setTexture(window()->createTextureFromImage(image));
        converted_ = wanted;
    }
    // Where the part of the picture that shows lies in the texture.
    const qreal sx = converted_.size.width() / qreal(converted_.source.width());
    const qreal sy = converted_.size.height() / qreal(converted_.source.height());
    QSGImageNode* image = node->image();
    image->setRect(placement.target);
    image->setSourceRect(
        QRectF((placement.source.x() - converted_.source.x()) * sx, (placement.source.y() - converted_.source.y()) * sy,
            placement.source.width() * sx, placement.source.height() * sy));
    image->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}
