// A peer's pictures of odd sizes as the views draw them, on an Xvfb of the
// test's own: through a VideoOutput with Mesa's GL, where Qt's shaders find
// the planes of each picture themselves, and (test_picture_pixels_software)
// through the picture item of the software scene graph. Both must show the
// picture's colours everywhere, its last row and column included. The grabs
// are saved next to the test binary for a person to look at.

#include "codec/video_thread_manager.h"
#include "video/video_decoder.h"
#include "video/video_picture.h"

#include "../support/log_capture.h"
#include "../support/xvfb_test_main.h"
#include "fake_stream.h"
#include "picture_sizes.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {

// Points of the picture to judge: a grid over each quadrant that keeps clear
// of the lines between them (the codec and the shaders' filtering blend
// colours there), and the four corner pixels.
QList<QPoint> judgedPoints(QSize size)
{
    const QSize chroma = picture_sizes::chromaSize(size);
    // The first luma column and row of the right and the bottom quadrants.
    const int splitX = 2 * ((chroma.width() + 1) / 2);
    const int splitY = 2 * ((chroma.height() + 1) / 2);
    QList<QPoint> points { { 0, 0 }, { size.width() - 1, 0 }, { 0, size.height() - 1 },
        { size.width() - 1, size.height() - 1 } };
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j) {
            const QPoint p(i * (size.width() - 1) / 16, j * (size.height() - 1) / 16);
            if (qAbs(p.x() - splitX) > 8 && qAbs(p.y() - splitY) > 8)
                points << p;
        }
    return points;
}

// What differs from the picture's colours at the judged points; empty when
// nothing does.
QString wrongPixels(const QImage& shot, QSize size)
{
    if (shot.size() != size)
        return QStringLiteral("grab of %1x%2").arg(shot.width()).arg(shot.height());
    QStringList wrong;
    for (const QPoint& p : judgedPoints(size)) {
        const QColor seen = shot.pixelColor(p);
        const QColor want = picture_sizes::rgbOf(picture_sizes::colourAt(size, p.x(), p.y()));
        if (picture_sizes::colourDistance(seen, want) > 16)
            wrong << QStringLiteral("%1,%2 is %3, not %4").arg(p.x()).arg(p.y()).arg(seen.name(), want.name());
    }
    return wrong.isEmpty()
        ? QString()
        : QStringLiteral("%1 wrong: ").arg(wrong.size()) + wrong.mid(0, 5).join(QStringLiteral("; "));
}

// What differs in a grab of a small picture drawn `scale` times its size:
// every pixel's colour must show somewhere in its own block of the grab. Not
// everywhere in it: the OpenGL shaders blend each chroma sample with its
// neighbour towards the middle of the block (as any bilinear renderer does),
// so a pixel beside another colour's chroma is pure only at its far side.
QString wrongBlocks(const QImage& shot, QSize size, int scale)
{
    if (shot.size() != size * scale)
        return QStringLiteral("grab of %1x%2").arg(shot.width()).arg(shot.height());
    QStringList wrong;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QColor want = picture_sizes::rgbOf(picture_sizes::colourAt(size, x, y));
            bool shown = false;
            for (int by = 0; by < scale && !shown; ++by)
                for (int bx = 0; bx < scale && !shown; ++bx)
                    shown = picture_sizes::colourDistance(shot.pixelColor(x * scale + bx, y * scale + by), want) <= 16;
            if (!shown)
                wrong << QStringLiteral("%1,%2 is %3, not %4")
                             .arg(x)
                             .arg(y)
                             .arg(shot.pixelColor(x * scale + scale / 2, y * scale + scale / 2).name(), want.name());
        }
    return wrong.isEmpty()
        ? QString()
        : QStringLiteral("%1 wrong: ").arg(wrong.size()) + wrong.mid(0, 5).join(QStringLiteral("; "));
}

// The views' choice: a VideoOutput where Qt Quick draws with OpenGL, the
// picture item on the software scene graph.
const char* const viewQml = "import QtQuick 2.15\n"
                            "import QtMultimedia 5.15\n"
                            "import zediva 1.0\n"
                            "Loader {\n"
                            "    sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? _picture : _output\n"
                            "    Component {\n"
                            "        id: _picture\n"
                            "        VideoPicture { source: decoder; fillMode: VideoPicture.Stretch; smooth: false }\n"
                            "    }\n"
                            "    Component {\n"
                            "        id: _output\n"
                            "        VideoOutput { source: decoder; fillMode: VideoOutput.Stretch }\n"
                            "    }\n"
                            "}\n";

} // namespace

class TestPicturePixels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        VideoFrameData::registerType();
        VideoPicture::registerType();
    }

    void oddPicturesShowTheirColours_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("640x480 even") << QList<QSize> { QSize(640, 480) };
        QTest::newRow("641x481 wider") << QList<QSize> { QSize(641, 481) };
        QTest::newRow("481x641 taller") << QList<QSize> { QSize(481, 641) };
        QTest::newRow("321x240 odd width") << QList<QSize> { QSize(321, 240) };
        QTest::newRow("320x241 odd height") << QList<QSize> { QSize(320, 241) };
        QTest::newRow("3839x2399") << QList<QSize> { QSize(3839, 2399) };
        QTest::newRow("sizes that flip") << QList<QSize> { QSize(641, 481), QSize(640, 480), QSize(3839, 2399),
            QSize(481, 641) };
    }
    void oddPicturesShowTheirColours()
    {
        QFETCH(QList<QSize>, sizes);
        VideoThreadManager manager(nullptr, 2);
        FakeStream stream;
        VideoDecoder decoder;
        decoder.setSource(&stream);

        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("decoder"), &decoder);
        QQmlComponent component(&engine);
        component.setData(viewQml, QUrl());
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(view, qPrintable(component.errorString()));
        QQuickWindow window;
        view->setParentItem(window.contentItem());
        for (const QSize& size : sizes) {
            const VideoFrameData key = picture_sizes::ffmpegKeyframe(size);
            QVERIFY(!key.data.isEmpty());
            window.resize(size);
            view->setSize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            emit stream.videoDataOut(key);
            QTRY_COMPARE_WITH_TIMEOUT(decoder.frameSize(), size, 10000);
            const QObject* shown = view->property("item").value<QObject*>();
            QVERIFY(shown);
            QCOMPARE(QString::fromLatin1(shown->metaObject()->className()).startsWith(QLatin1String("VideoPicture")),
                XvfbServer::softwareSceneGraph());
            QImage shot;
            // The picture shows from the frame the window draws after it arrived.
            (void)QTest::qWaitFor(
                [&] {
                    shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
                    return wrongPixels(shot, size).isEmpty();
                },
                10000);
            QCOMPARE(wrongPixels(shot, size), QString());
            shot.save(QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral("odd_picture_%1x%2%3.png")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(QString::fromStdString(XvfbServer::sceneGraphSuffix()))));
        }
    }

    // Pictures of one to five rows and columns, each of its colours in its
    // place: Qt's VideoOutput gave a picture of one row no chroma (red drawn
    // green) and one of three rows only its top row's.
    void smallPicturesShowEveryColour_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size : { QSize(1, 1), QSize(2, 1), QSize(3, 1), QSize(1, 2), QSize(1, 3), QSize(2, 3),
                 QSize(3, 2), QSize(3, 3), QSize(5, 3), QSize(3, 5), QSize(4, 5) })
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void smallPicturesShowEveryColour()
    {
        QFETCH(QSize, size);
        // Large enough to see each pixel's colour, small enough for a window.
        const int scale = 32;
        VideoThreadManager manager(nullptr, 2);
        FakeStream stream;
        VideoDecoder decoder;
        decoder.setSource(&stream);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("decoder"), &decoder);
        QQmlComponent component(&engine);
        component.setData(viewQml, QUrl());
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(view, qPrintable(component.errorString()));
        QQuickWindow window;
        view->setParentItem(window.contentItem());
        window.resize(size * scale);
        view->setSize(size * scale);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const VideoFrameData key = picture_sizes::ffmpegKeyframe(size);
        QVERIFY(!key.data.isEmpty());
        emit stream.videoDataOut(key);
        QTRY_COMPARE_WITH_TIMEOUT(decoder.frameSize(), size, 10000);
        QImage shot;
        (void)QTest::qWaitFor(
            [&] {
                shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
                return wrongBlocks(shot, size, scale).isEmpty();
            },
            10000);
        shot.save(QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("small_picture_%1x%2%3.png")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(QString::fromStdString(XvfbServer::sceneGraphSuffix()))));
        QCOMPARE(wrongBlocks(shot, size, scale), QString());
    }
};

int main(int argc, char** argv)
{
    // Room for the largest picture's window.
    return execOnXvfb<TestPicturePixels>(
        argc, argv, [](XvfbServer& xvfb) { return xvfb.startForQuickScenes("4000x2600x24"); });
}

#include "test_picture_pixels.moc"
