#pragma once

#include <QColor>
#include <QQuickImageProvider>

// Serves the kit's compiled-in images ("image://orbelle/<path below qrc:/>")
// with the reader their file suffix names, so a plain local image load never
// happens. Qt 5.15 answers the first plain one by asking every installed image
// plugin what it reads, which loads them all and the libraries behind them
// (two dozen plugins and some 55 libraries on a desktop with KDE's formats),
// whatever the image's own format. Only the resources are served, never a
// file of the disk.
//
// The sizes follow a plain load's: the reported size is the image's own, a
// vector image is drawn at the requested size (one side given keeps the
// aspect ratio), and a raster image is only ever scaled down.
//
// Where no shader effect draws (Qt Quick's software scene graph), the kit asks
// for what its effects would have made: "?tint=<AARRGGBB or RRGGBB>" colours
// the image as the kit's colour overlay does, "?radius=<pixels>" cuts its
// corners round as the flags' mask does; joined by "&".
//
// Called on the engine's image reader thread or, for synchronous images, the
// main thread; it keeps no state.
class ResourceImageProvider : public QQuickImageProvider {
public:
    ResourceImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The provider's name as the engine knows it.
    static constexpr const char* name = "orbelle";
    // The size to read an image of originalSize at, for a request and the
    // image's format; invalid means its own size.
    static QSize scaledSize(QSize originalSize, QSize requestedSize, const QByteArray& format);
    // The colour overlay's result: every pixel keeps its coverage and takes
    // the tint, mixed over its own colour by the tint's alpha.
    static QImage tinted(const QImage& image, const QColor& tint);
    // The image inside a rectangle of its size with corners of that radius.
    static QImage rounded(const QImage& image, double radius);
};
