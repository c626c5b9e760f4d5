#include "resource_image_provider.h"

#include "flog/flog.h"

#include <QFileInfo>
#include <QImageReader>

ResourceImageProvider::ResourceImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QSize ResourceImageProvider::scaledSize(QSize originalSize, QSize requestedSize, const QByteArray& format)
{
    if ((requestedSize.width() <= 0 && requestedSize.height() <= 0) || originalSize.isEmpty())
        return {};
    const bool vector = format == "svg" || format == "svgz";
    if (vector && requestedSize.width() > 0 && requestedSize.height() > 0)
        return requestedSize;
    double ratio = 0;
    if (requestedSize.width() > 0 && (vector || requestedSize.width() < originalSize.width()))
        ratio = double(requestedSize.width()) / originalSize.width();
    if (requestedSize.height() > 0 && (vector || requestedSize.height() < originalSize.height())) {
        const double heightRatio = double(requestedSize.height()) / originalSize.height();
        if (ratio == 0 || heightRatio < ratio)
            ratio = heightRatio;
    }
    if (ratio <= 0)
        return {};
    return QSize(qRound(originalSize.width() * ratio), qRound(originalSize.height() * ratio));
}

QImage ResourceImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString path = QStringLiteral(":/") + id;
    const QByteArray format = QFileInfo(id).suffix().toLower().toLatin1();
    QImageReader reader(path, format);
    // The format is known: a reader that guessed would ask every plugin again.
    reader.setAutoDetectImageFormat(false);
    const QSize original = reader.size();
    const QSize scaled = scaledSize(original, requestedSize, format);
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        FLOG_WARNING << "kit image not readable" << flog::make_field("path", path)
                     << flog::make_field("error", reader.errorString());
    if (size)
        *size = original.isValid() ? original : image.size();
    return image;
}
