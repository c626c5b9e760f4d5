// The kit's image provider: what it makes of the kit's images where no shader
// effect draws (tint, rounded corners), checked on its own output.

#include "orbelle.h"
#include "resource_image_provider.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// The Material check mark: black ink on a transparent 24 x 24 square, its
// stroke across (12, 14), nothing at the corner.
const QString kDone = QStringLiteral("Orbelle/Icons/Material/Action/svg/Done.svg");

// The largest difference in any one channel, alpha included, not a sum. For (128, 128, 128, 128)
// and (127, 128, 129, 128) it is 1, so a limit of 1 allows a rounding step in every channel at
// once.
int distance(QRgb a, QRgb b)
{
    return qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
        qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
}

} // namespace

class TestResourceImageProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerOrbelleResources(); }

    // The colour overlay's rule, premultiplied: the tint mixed over the
    // pixel's own colour by the tint's alpha, at the pixel's coverage.
    void tintMixesByTheTintsAlpha_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("opaque ink") << qRgba(0, 0, 0, 255) << QColor(255, 0, 0) << qRgba(255, 0, 0, 255);
        // An opaque tint replaces the colour entirely but keeps the coverage: alpha stays 128, and
        // premultiplied white becomes 255 x 128 / 255 = 128 in each channel.
        QTest::newRow("edge at half coverage")
            << qRgba(0, 0, 0, 128) << QColor(255, 255, 255) << qRgba(128, 128, 128, 128);
        QTest::newRow("no ink stays clear") << qRgba(0, 0, 0, 0) << QColor(255, 0, 0) << qRgba(0, 0, 0, 0);
        // The tint weighs 128 / 255, about 0.502: red becomes 128, the blue beneath keeps 255 -
        // 128 = 127, and the pixel stays opaque.
        QTest::newRow("half transparent tint")
            << qRgba(0, 0, 255, 255) << QColor(255, 0, 0, 128) << qRgba(128, 0, 127, 255);
        QTest::newRow("transparent tint keeps the artwork")
            << qRgba(10, 20, 30, 255) << QColor(255, 0, 0, 0) << qRgba(10, 20, 30, 255);
    }
    void tintMixesByTheTintsAlpha()
    {
        QFETCH(QRgb, pixel);
        QFETCH(QColor, tint);
        QFETCH(QRgb, expected);
        // Pixels of this format are set and read as premultiplied values, so the numbers in the
        // rows are premultiplied too. The second pixel is clear in every row, to show that the
        // tint never fills empty space.
        QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
        image.setPixel(0, 0, pixel);
        image.setPixel(1, 0, qRgba(0, 0, 0, 0));
        const QImage out = ResourceImageProvider::tinted(image, tint);
        QVERIFY2(distance(out.pixel(0, 0), expected) <= 1,
            qPrintable(QString::number(out.pixel(0, 0), 16) + " for " + QString::number(expected, 16)));
        QCOMPARE(out.pixel(1, 0), qRgba(0, 0, 0, 0));
    }

    void roundedCutsOnlyTheCorners()
    {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(Qt::red));
        // With radius 8 the arc at the top left is centred on (8, 8). The nearest point of pixel
        // (0, 0) is (1, 1), about 9.9 away, so the pixel lies wholly outside the arc and its alpha
        // is exactly 0, with no partly covered edge.
        const QImage out = ResourceImageProvider::rounded(image, 8);
        QCOMPARE(out.size(), image.size());
        for (const QPoint corner : { QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29) })
            QCOMPARE(qAlpha(out.pixel(corner)), 0);
        // The middle of the picture and of its four sides. They lie beyond the 8 pixels of any
        // corner, so they must stay exactly red.
        for (const QPoint inside : { QPoint(20, 0), QPoint(0, 15), QPoint(20, 15), QPoint(39, 15), QPoint(20, 29) })
            QCOMPARE(out.pixel(inside), qRgba(255, 0, 0, 255));
    }

    // What the kit asks for, as the engine hands it over: the id after the
    // provider's name, with its query.
    void requestsCarryTheirOptions_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QRgb>("ink");
        QTest::addColumn<int>("cornerAlpha");
        QTest::newRow("plain") << QString() << qRgba(0, 0, 0, 255) << 0;
        QTest::newRow("tint") << "?tint=00ff00" << qRgba(0, 255, 0, 255) << 0;
        // The alpha comes first in the eight-digit form: 80 is 128, so white mixes about half and
        // half with the black ink into an opaque grey of 128.
        QTest::newRow("tint with alpha") << "?tint=80ffffff" << qRgba(128, 128, 128, 255) << 0;
        // A value that can't be read as a colour leaves the image untinted; the request still
        // succeeds.
        QTest::newRow("not a colour stays as drawn") << "?tint=nonsense" << qRgba(0, 0, 0, 255) << 0;
        QTest::newRow("unknown option ignored") << "?shade=3" << qRgba(0, 0, 0, 255) << 0;
    }
    void requestsCarryTheirOptions()
    {
        QFETCH(QString, query);
        QFETCH(QRgb, ink);
        QFETCH(int, cornerAlpha);
        ResourceImageProvider provider;
        QSize size;
        // The reported size is the drawing's own 24 x 24, while the image comes back at the
        // requested 48 x 48.
        const QImage image = provider.requestImage(kDone + query, &size, QSize(48, 48));
        QCOMPARE(size, QSize(24, 24));
        QCOMPARE(image.size(), QSize(48, 48));
        // The stroke's point (12, 14) doubled, since the image is drawn at twice its own size.
        QVERIFY2(distance(image.pixel(24, 28), ink) <= 1, qPrintable(QString::number(image.pixel(24, 28), 16)));
        QCOMPARE(qAlpha(image.pixel(1, 1)), cornerAlpha);
    }

    void flagCornersRoundedOnRequest()
    {
        ResourceImageProvider provider;
        const QString flag = QStringLiteral("Orbelle/Icons/Flags/svg/4x3/de.svg");
        const QImage square = provider.requestImage(flag, nullptr, QSize(96, 72));
        const QImage round = provider.requestImage(flag + "?radius=10", nullptr, QSize(96, 72));
        // The flag reaches its bottom left pixel, so the transparency there in the other image
        // comes from the radius alone. Row 71 is the last of 72.
        QCOMPARE(qAlpha(square.pixel(0, 71)), 255);
        QCOMPARE(qAlpha(round.pixel(0, 71)), 0);
        QCOMPARE(round.pixel(48, 36), square.pixel(48, 36));
    }
};

QTEST_MAIN(TestResourceImageProvider)

#include "test_resource_image_provider.moc"
