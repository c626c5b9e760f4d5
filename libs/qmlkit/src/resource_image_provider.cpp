/*
 * Serves images from the compiled-in resources to QML. An id is a path below ":/" with an optional
 * query, such as "icons/a.svg?tint=ff0000&radius=8". The request picks a decode size, reads the
 * image, then applies tint and rounding in that order, each producing a new image. An unreadable
 * file is logged and returned as a null image before either effect.
 */
#include "resource_image_provider.h"

#include "flog/flog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QUrlQuery>

#include <algorithm>

ResourceImageProvider::ResourceImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

// Returns the size to decode at, or an invalid size for "leave as it is". Raster images are only
// shrunk, vector ones may also grow. A 200x100 PNG requested at 50x40 has ratios 0.25 and 0.4; the
// smaller wins and gives 50x25. An SVG of 24x24 requested with width 48 and no height becomes
// 48x48.
QSize ResourceImageProvider::scaledSize(QSize originalSize, QSize requestedSize, const QByteArray& format)
{
    if ((requestedSize.width() <= 0 && requestedSize.height() <= 0) || originalSize.isEmpty())
        return {};
    const bool vector = format == "svg" || format == "svgz";
    // With both sides given, a vector image takes them exactly, even if that changes its
    // proportions.
    if (vector && requestedSize.width() > 0 && requestedSize.height() > 0)
        return requestedSize;
    double ratio = 0;
    if (requestedSize.width() > 0 && (vector || requestedSize.width() < originalSize.width()))
        ratio = double(requestedSize.width()) / originalSize.width();
    if (requestedSize.height() > 0 && (vector || requestedSize.height() < originalSize.height())) {
        const double heightRatio = double(requestedSize.height()) / originalSize.height();
        // A ratio of 0 means the width set no limit, so the height decides alone.
        if (ratio == 0 || heightRatio < ratio)
            ratio = heightRatio;
    }
    if (ratio <= 0)
        return {};
    return QSize(qRound(originalSize.width() * ratio), qRound(originalSize.height() * ratio));
}

QImage ResourceImageProvider::tinted(const QImage& image, const QColor& tint)
{
    // The fixed format makes each pixel one QRgb, which the cast below relies on. Writing through
    // scanLine() detaches the copy, so the source image keeps its pixels.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The tint's alpha is the strength of the mix, not an opacity: 0 keeps the colours up to
    // rounding, 255 replaces them. The pixel's own alpha stays.
    const int mix = tint.alpha();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Skipping clear pixels also prevents a division by zero below.
            if (a == 0)
                continue;
            // Straight colour of the pixel, mixed towards the tint, then
            // weighted by the pixel's coverage again.
            const auto channel = [a, mix](int premultiplied, int tintChannel) {
                // Example with a = 128, premultiplied = 64, tint channel 255 and mix 255: straight
                // is 127, mixed is 255 and the result is 128, which does not exceed a, as
                // premultiplied data requires. Adding 127 before dividing by 255 rounds to
                // nearest.
                const int straight = std::min(255, premultiplied * 255 / a);
                const int mixed = (straight * (255 - mix) + tintChannel * mix + 127) / 255;
                return (mixed * a + 127) / 255;
            };
            line[x] = qRgba(channel(qRed(line[x]), tint.red()), channel(qGreen(line[x]), tint.green()),
                channel(qBlue(line[x]), tint.blue()), a);
        }
    }
    return out;
}

// Paints the image as a brush into a transparent canvas, so the corners stay clear and their edges
// are smoothed. The radius is in pixels of the decoded image, after any scaling.
QImage ResourceImageProvider::rounded(const QImage& image, double radius)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(image));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius, radius);
    // Painting has to be finished before the image is handed out.
    painter.end();
    return out;
}

QImage ResourceImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const int queryAt = id.indexOf(QLatin1Char('?'));
    // Without a "?" queryAt is -1, and left(-1) returns the whole id.
    const QString file = id.left(queryAt);
    const QUrlQuery query(queryAt < 0 ? QString() : id.mid(queryAt + 1));
    const QString path = QStringLiteral(":/") + file;
    const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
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
    // Reports the size before scaling; the decoded size stands in when the reader cannot tell it
    // in advance.
    if (size)
        *size = original.isValid() ? original : image.size();
    if (image.isNull())
        return image;

    if (query.hasQueryItem(QStringLiteral("tint"))) {
        const QString text = query.queryItemValue(QStringLiteral("tint"), QUrl::FullyDecoded);
        // Six digits give alpha 255, a full tint; eight put alpha first, so "80ff0000" mixes in
        // red at 128 of 255.
        const QColor tint(QLatin1Char('#') + text);
        if (tint.isValid())
            image = tinted(image, tint);
        else
            FLOG_WARNING << "kit image tint not a colour" << flog::make_field("path", path)
                         << flog::make_field("tint", text);
    }
    if (query.hasQueryItem(QStringLiteral("radius"))) {
        bool ok = false;
        const double radius = query.queryItemValue(QStringLiteral("radius"), QUrl::FullyDecoded).toDouble(&ok);
        // A radius that is not a number, or not above zero, leaves the corners square without a
        // log record.
        if (ok && radius > 0)
            image = rounded(image, radius);
    }
    return image;
}
