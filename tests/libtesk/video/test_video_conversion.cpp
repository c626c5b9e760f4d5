/*
 * Checks that VideoDataConverter turns raw bytes, QImage, cv::Mat and QVideoFrame pictures into
 * one I420 block and hands out QVideoFrames with the same content. Flat colours expose swapped
 * channels, patterned planes expose wrong strides and offsets, and guard pages expose access past
 * a buffer. A test usually builds its source in a local byte array or image, runs a converter
 * call, and compares the planes with fixed numbers or with libyuv's own output. Refusals are
 * captured with thrownBy and their details read with fieldOf; several tests also check that the
 * converter kept its earlier state.
 */
#include "video/video_data_converter.h"

#include "codec_test_support.h"
#include "guard_page.h"
#include "picture_sizes.h"

#include <libyuv/convert.h>
#include <opencv2/core/mat.hpp>

#include <QtTest>

#include <cstring>

namespace {

struct Yuv {
    int y, u, v;
};

// BT.601 limited range, as libyuv converts.
constexpr Yuv white { 235, 128, 128 };
constexpr Yuv black { 16, 128, 128 };
// The only one of the three colours whose U and V differ, so it is the one that exposes swapped
// chroma planes. Reading red as blue fails too, while white and black would pass either mistake.
constexpr Yuv red { 82, 90, 239 };

// Chooses the call under test in flatColours: Raw goes to convertAndStore, the others to the
// update overload for that source type.
enum class Entry { Raw, Image, Mat, Frame };

// Every sample of the three planes has the colour.
bool isFlat(const VideoDataConverter& c, Yuv colour)
{
    const auto luma = VideoDataConverter::lumaBytes(c.size());
    for (qint64 i = 0; i < luma; ++i)
        if (c.yPlane()[i] != colour.y)
            return false;
    // A quarter of the luma count is exact because the converter takes only even sizes: 16x6 gives
    // 96 luma samples and 24 for each of U and V.
    for (qint64 i = 0; i < luma / 4; ++i)
        if (c.uPlane()[i] != colour.u || c.vPlane()[i] != colour.v)
            return false;
    return true;
}

// A picture of size w x h made of the repeated unit (a pixel, or two for UYVY).
QByteArray tiled(const QByteArray& unit, int unitsPerRow, int rows)
{
    // Rows follow each other without padding. A UYVY unit covers two pixels, so 16 pixels per row
    // are 8 units, not 16.
    return unit.repeated(unitsPerRow * rows);
}

// Packed BGRA rows with a diagonal edge, so that a skewed row shows.
QImage diagonalImage(int w, int h, int bytesPerLine, QByteArray& storage)
{
    // The caller owns the bytes, because the QImage returned below only points into them, so
    // storage must outlive the image. The fill value stays in the padding, where a converter that
    // ignores the stride would pick it up.
    storage = QByteArray(bytesPerLine * h, char(0x5a));
    for (int y = 0; y < h; ++y) {
        // Rows are located in bytes but written as 32-bit pixels, so bytesPerLine must be a
        // multiple of 4, which QImage also expects of RGB32 rows.
        auto* row = reinterpret_cast<quint32*>(storage.data() + y * bytesPerLine);
        for (int x = 0; x < w; ++x)
            row[x] = x > y ? 0xffff8040u : 0xff102030u;
    }
    return QImage(reinterpret_cast<const uchar*>(storage.constData()), w, h, bytesPerLine, QImage::Format_RGB32);
}

// A sample that differs from its neighbours in every plane, so a row or a
// plane in the wrong place shows.
uchar sampleAt(int plane, int x, int y)
{
    // The sum wraps modulo 256. Plane 1 at x 2, y 3 gives 14 + 39 + 50 = 103; one step right adds
    // 7 and one row down adds 13.
    return uchar(x * 7 + y * 13 + plane * 50);
}

// Where the frame's planes differ from sampleAt, read as every reader does:
// (h + 1) / 2 rows of (w + 1) / 2 chroma bytes from where the frame says each
// plane starts, bytes per line apart. Empty when they are the same.
QString planesDiffer(QVideoFrame frame)
{
    // The frame is taken by value because map is not const; the copy shares its buffer with the
    // caller's frame, so no samples are copied.
    if (!frame.map(QAbstractVideoBuffer::ReadOnly))
        return QStringLiteral("cannot map");
    const QSize size = frame.size();
    const QSize chroma = picture_sizes::chromaSize(size);
    QString diff;
    // Checked before the loop, which asks for planes 0 to 2 whether or not the frame has them.
    if (frame.planeCount() != 3)
        diff = QStringLiteral("%1 planes").arg(frame.planeCount());
    for (int plane = 0; plane < 3 && diff.isEmpty(); ++plane) {
        const QSize s = plane == 0 ? size : chroma;
        for (int y = 0; y < s.height() && diff.isEmpty(); ++y) {
            const uchar* row = frame.bits(plane) + std::ptrdiff_t(y) * frame.bytesPerLine(plane);
            for (int x = 0; x < s.width(); ++x)
                if (row[x] != sampleAt(plane, x, y)) {
                    // Only the first mismatch is kept. The filled diff ends the two outer loops,
                    // but the column loop does not test it and needs the break.
                    diff = QStringLiteral("plane %1 at %2,%3: %4, not %5")
                               .arg(plane)
                               .arg(x)
                               .arg(y)
                               .arg(row[x])
                               .arg(sampleAt(plane, x, y));
                    break;
                }
        }
    }
    frame.unmap();
    return diff;
}

// A deep copy, so the bytes stay comparable after the converter is updated again.
QByteArray converterBytes(const VideoDataConverter& c)
{
    return QByteArray(reinterpret_cast<const char*>(c.data()), static_cast<int>(c.byteCount()));
}

} // namespace

// Lets QTest keep an Entry in a QVariant for addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope.
Q_DECLARE_METATYPE(Entry)

// The converter is where channel orders and strides go wrong; each case is
// checked against values known independently of the code under test.
class TestVideoConversion : public QObject {
    Q_OBJECT

private slots:
    void flatColours_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<int>("format"); // a QVideoFrame, QImage or cv type, by entry
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("pixelsPerUnit");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");

        // Splits the colour into three int columns, as Yuv has no metatype. The rows give explicit
        // byte counts because many units contain zero bytes, at which a plain C string would end.
        const auto row = [](const char* name, Entry entry, int format, QByteArray unit, int pixels, Yuv c) {
            QTest::newRow(name) << entry << format << unit << pixels << c.y << c.u << c.v;
        };
        // A 0xAARRGGBB value lies in memory as B, G, R, A on a little-endian machine, so opaque
        // red is 00 00 ff ff.
        row("ARGB32 red", Entry::Raw, QVideoFrame::Format_ARGB32, QByteArray("\x00\x00\xff\xff", 4), 1, red);
        row("ARGB32 premultiplied red", Entry::Raw, QVideoFrame::Format_ARGB32_Premultiplied,
            QByteArray("\x00\x00\xff\xff", 4), 1, red);
        // The fourth byte is zero here, so a conversion that used it as alpha would darken the
        // white.
        row("RGB32 white", Entry::Raw, QVideoFrame::Format_RGB32, QByteArray("\xff\xff\xff\x00", 4), 1, white);
        // Here blue is the top byte of the 32-bit value and alpha the lowest, so memory holds A,
        // R, G, B and red is the second byte.
        row("BGRA32 red", Entry::Raw, QVideoFrame::Format_BGRA32, QByteArray("\xff\xff\x00\x00", 4), 1, red);
        row("BGR32 black", Entry::Raw, QVideoFrame::Format_BGR32, QByteArray("\xff\x00\x00\x00", 4), 1, black);
        row("RGB24 (R,G,B bytes) red", Entry::Raw, QVideoFrame::Format_RGB24, QByteArray("\xff\x00\x00", 3), 1, red);
        row("BGR24 red", Entry::Raw, QVideoFrame::Format_BGR24, QByteArray("\x00\x00\xff", 3), 1, red);
        // The bytes are U, Y, V, Y: 5a 52 ef 52 is 90, 82, 239, 82. These are already the expected
        // values, so the row tests their placement without colour arithmetic.
        row("UYVY red", Entry::Raw, QVideoFrame::Format_UYVY, QByteArray("\x5a\x52\xef\x52", 4), 2, red);
        row("QImage RGB888 red", Entry::Image, QImage::Format_RGB888, QByteArray("\xff\x00\x00", 3), 1, red);
        row("QImage ARGB32 red", Entry::Image, QImage::Format_ARGB32, QByteArray("\x00\x00\xff\xff", 4), 1, red);
        row("camera BGR red", Entry::Mat, CV_8UC3, QByteArray("\x00\x00\xff", 3), 1, red);
        row("camera BGRA red", Entry::Mat, CV_8UC4, QByteArray("\x00\x00\xff\x00", 4), 1, red);
        row("QVideoFrame BGRA32 red", Entry::Frame, QVideoFrame::Format_BGRA32, QByteArray("\xff\xff\x00\x00", 4), 1,
            red);
    }

    void flatColours()
    {
        QFETCH(Entry, entry);
        QFETCH(int, format);
        QFETCH(QByteArray, unit);
        QFETCH(int, pixelsPerUnit);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);

        const int w = 16;
        const int h = 6;
        QByteArray src = tiled(unit, w / pixelsPerUnit, h);
        // Bytes per row: 3 * 16 / 1 is 48 for RGB24, and 4 * 16 / 2 is 32 for UYVY.
        const int stride = unit.size() * w / pixelsPerUnit;
        VideoDataConverter c;
        switch (entry) {
        case Entry::Raw:
            c.convertAndStore(reinterpret_cast<const uchar*>(src.constData()), stride, QSize(w, h),
                QVideoFrame::PixelFormat(format), false);
            break;
        case Entry::Image:
            c.update(QImage(reinterpret_cast<const uchar*>(src.constData()), w, h, stride, QImage::Format(format)));
            break;
        case Entry::Mat:
            // cv::Mat takes rows before columns. It wraps src without copying, which needs a
            // non-const pointer and src alive during the call.
            c.update(cv::Mat(h, w, format, src.data()));
            break;
        case Entry::Frame: {
            // The frame is filled through a write mapping and unmapped before the update, because
            // the converter maps it for reading itself and a frame still mapped for writing
            // refuses a second map.
            QVideoFrame frame(src.size(), QSize(w, h), stride, QVideoFrame::PixelFormat(format));
            frame.map(QAbstractVideoBuffer::WriteOnly);
            std::memcpy(frame.bits(), src.constData(), static_cast<size_t>(src.size()));
            frame.unmap();
            c.update(frame, false);
            break;
        }
        }
        QCOMPARE(c.size(), QSize(w, h));
        QCOMPARE(c.byteCount(), qint64(w * h * 3 / 2));
        QVERIFY2(isFlat(c, { y, u, v }),
            qPrintable(QStringLiteral("Y%1 U%2 V%3").arg(c.yPlane()[0]).arg(c.uPlane()[0]).arg(c.vPlane()[0])));
    }

    void whiteVgaPictureFillsTheLayout()
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        VideoDataConverter c;
        c.update(image);
        QCOMPARE(c.byteCount(), qint64(460800));
        QVERIFY(isFlat(c, white));

        // I420 passes through as one copy and comes back out unchanged.
        VideoDataConverter again;
        again.update(c.toVideoFrame(), false);
        QCOMPARE(converterBytes(again), converterBytes(c));
    }

    void sourceStrideIsHonoured()
    {
        const int w = 64;
        const int h = 32;
        QByteArray packed;
        QByteArray padded;
        const QImage packedImage = diagonalImage(w, h, w * 4, packed);
        const QImage paddedImage = diagonalImage(w, h, w * 4 + 36, padded);

        // The reference comes straight from libyuv, fed with the unpadded image. For 64x32 the
        // planes start at bytes 0, 2048 and 2560 of 3072, and data() must have the same layout for
        // the whole-block comparison to hold.
        QByteArray golden(w * h * 3 / 2, 0);
        auto* g = reinterpret_cast<uint8_t*>(golden.data());
        QCOMPARE(
            libyuv::ARGBToI420(packedImage.constBits(), w * 4, g, w, g + w * h, w / 2, g + w * h * 5 / 4, w / 2, w, h),
            0);

        VideoDataConverter c;
        c.update(paddedImage);
        QCOMPARE(converterBytes(c), golden);

        // A camera matrix must be one block: a view into a larger one is refused.
        cv::Mat whole(h, w + 8, CV_8UC4, cv::Scalar(0, 0, 255, 0));
        // The view takes 64 of 72 pixels per row, so its rows stay 288 bytes apart with 32 bytes
        // of other pixels between them.
        const cv::Mat view = whole(cv::Rect(0, 0, w, h));
        const auto e = thrownBy([&] { c.update(view); });
        QVERIFY(e);
        QCOMPARE(std::string(e->what()), std::string("cv::Mat is not continuous in memory"));
        QCOMPARE(fieldOf(*e, "frameSize"), std::string("QSize[64x32]"));
        QCOMPARE(converterBytes(c), golden); // the failed update left the picture alone
        // The full matrix has no gaps and is accepted, at its own width of 72. Its scalar is in B,
        // G, R, A order, hence red.
        c.update(whole);
        QVERIFY(isFlat(c, red));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("stride");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("YUYV") << int(QVideoFrame::Format_YUYV) << 32 << "unsupported pixel format"
                              << "pixelFormat"
                              << "Format_YUYV";
        QTest::newRow("NV12") << int(QVideoFrame::Format_NV12) << 16 << "unsupported pixel format"
                              << "stride"
                              << "16";
        QTest::newRow("YUV420P padded") << int(QVideoFrame::Format_YUV420P) << 32
                                        << "unexpected stride on source image data"
                                        << "expectedStride"
                                        << "16";
    }

    void refusals()
    {
        QFETCH(int, format);
        QFETCH(int, stride);
        QFETCH(QString, message);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // More than these formats need for 16x16: 1024 bytes for a stride of 32, 512 for 16. A
        // refusal is then due to the format or the stride, not to a short source.
        const QByteArray src(stride * 16 * 2, 0);
        VideoDataConverter c;
        const auto e = thrownBy([&] {
            c.convertAndStore(reinterpret_cast<const uchar*>(src.constData()), stride, QSize(16, 16),
                QVideoFrame::PixelFormat(format), false);
        });
        QVERIFY(e);
        QCOMPARE(QString::fromStdString(e->what()), message);
        QVERIFY2(QString::fromStdString(fieldOf(*e, field.toStdString())).contains(value),
            fieldOf(*e, field.toStdString()).c_str());
        QVERIFY(c.isEmpty());

        const cv::Mat grey(16, 16, CV_8UC1, cv::Scalar(0));
        const auto typeError = thrownBy([&] { c.update(grey); });
        QVERIFY(typeError);
        QCOMPARE(std::string(typeError->what()), std::string("unsupported type() in cv::Mat"));
        QCOMPARE(fieldOf(*typeError, "cvMaterial.type"), std::to_string(CV_8UC1));
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("odd width") << QSize(641, 480) << "frame size is not even";
        QTest::newRow("odd and zero: odd is checked first") << QSize(1, 0) << "frame size is not even";
        QTest::newRow("zero width") << QSize(0, 480) << "frame size component is zero";
        // -2 is even, so it passes the first check and is caught by the second, which covers
        // negative sizes as well as zero.
        QTest::newRow("negative width") << QSize(-2, 480) << "frame size component is zero";
        QTest::newRow("fine") << QSize(4, 2) << "";
    }

    void sizes()
    {
        QFETCH(QSize, size);
        QFETCH(QString, message);
        VideoDataConverter c;
        c.resizeDataBuffer(QSize(8, 8));
        std::memset(c.yPlane(), 7, 64);
        const std::uint8_t* before = c.data();
        const auto e = thrownBy([&] { c.resizeDataBuffer(size); });
        if (message.isEmpty()) {
            QVERIFY(!e);
            QCOMPARE(c.size(), size);
            return;
        }
        QVERIFY(e);
        QCOMPARE(QString::fromStdString(e->what()), message);
        // A refused resize changes nothing: size, array and content are as before. Byte 63 is the
        // last luma byte of an 8x8 picture.
        QCOMPARE(c.size(), QSize(8, 8));
        QCOMPARE(c.data(), before);
        QCOMPARE(c.yPlane()[63], std::uint8_t(7));
    }

    void bufferIsReplacedOnlyOnASizeChange()
    {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        VideoDataConverter c;
        c.update(image);
        const std::uint8_t* first = c.data();
        image.fill(Qt::white);
        c.update(image);
        // The same size reuses the array, so a pointer taken from data() earlier now shows the new
        // picture.
        QCOMPARE(c.data(), first);
        QVERIFY(isFlat(c, white));

        c.resizeDataBuffer(QSize(64, 32));
        QVERIFY(c.data() != first);
        QVERIFY(isFlat(c, { 0, 0, 0 })); // a new array starts zeroed
    }

    void boxScalingKeepsTheContent()
    {
        QImage image(1280, 720, QImage::Format_RGB32);
        image.fill(Qt::black);
        // White starts at x = 640, an edge that halving the width puts between columns 319 and 320
        // of the result.
        for (int y = 0; y < 720; ++y)
            for (int x = 640; x < 1280; ++x)
                image.setPixel(x, y, 0xffffffff);
        VideoDataConverter src;
        src.update(image);
        VideoDataConverter dst;
        scaleVideoData(dst, src, QSize(640, 360));
        QCOMPARE(dst.byteCount(), qint64(345600));
        // First, middle and last row. Columns 318 and 321 stay one pixel clear of the edge, so the
        // test does not depend on how the filter treats the pixels right beside it.
        for (int y : { 0, 180, 359 }) {
            const std::uint8_t* row = dst.yPlane() + y * 640;
            QCOMPARE(int(row[0]), black.y);
            QCOMPARE(int(row[318]), black.y);
            QCOMPARE(int(row[321]), white.y);
            QCOMPARE(int(row[639]), white.y);
        }

        // dst still holds a picture, so the refusal is about the source alone. The size reported
        // is the requested one, not the source's.
        VideoDataConverter empty;
        const auto e = thrownBy([&] { scaleVideoData(dst, empty, QSize(320, 180)); });
        QVERIFY(e);
        QCOMPARE(std::string(e->what()), std::string("src image in scaleVideoData has no associated data"));
        QCOMPARE(fieldOf(*e, "size"), std::string("QSize[320x180]"));
    }

    void framesFromPlanes()
    {
        const int w = 20;
        const int h = 10;
        // Packed reference planes and the same content with wide, padded rows.
        QByteArray packed(w * h * 3 / 2, 0);
        for (int i = 0; i < packed.size(); ++i)
            packed[i] = char(i * 7 + 3);
        // For 20x10 the wide rows are 84 luma and 42 chroma bytes, of which 20 and 10 are picture.
        // The 0xee rest must not reach the frame.
        const int ys = w + 64;
        const int cs = ys / 2;
        QByteArray wideY(ys * h, char(0xee));
        QByteArray wideU(cs * h / 2, char(0xee));
        QByteArray wideV(cs * h / 2, char(0xee));
        for (int r = 0; r < h; ++r)
            std::memcpy(wideY.data() + r * ys, packed.constData() + r * w, w);
        for (int r = 0; r < h / 2; ++r) {
            std::memcpy(wideU.data() + r * cs, packed.constData() + w * h + r * w / 2, w / 2);
            std::memcpy(wideV.data() + r * cs, packed.constData() + w * h * 5 / 4 + r * w / 2, w / 2);
        }
        const auto u8 = [](QByteArray& b) { return reinterpret_cast<const uchar*>(b.constData()); };

        const QVideoFrame strided
            = VideoDataConverter::videoFrameFromPlanes(QSize(w, h), u8(wideY), u8(wideU), u8(wideV), ys, cs, cs);
        QCOMPARE(strided.pixelFormat(), QVideoFrame::Format_YUV420P);
        QCOMPARE(bytesPerLineOf(strided), w);
        QCOMPARE(frameBytes(strided), packed);
        // -1 chroma strides mean half the luma stride.
        QCOMPARE(frameBytes(VideoDataConverter::videoFrameFromPlanes(QSize(w, h), u8(wideY), u8(wideU), u8(wideV), ys)),
            packed);
        // One block when the planes lie back to back ...
        QCOMPARE(frameBytes(VideoDataConverter::videoFrameFromPlanes(
                     QSize(w, h), u8(packed), u8(packed) + w * h, u8(packed) + w * h * 5 / 4, w)),
            packed);
        // ... but separate planes with a luma stride of w are still read plane by plane.
        QByteArray y(packed.left(w * h));
        // Three separate arrays with the strides of a packed picture: the strides alone look as if
        // one copy of 300 bytes would do, and only the plane addresses tell the two cases apart.
        QByteArray u(packed.mid(w * h, w * h / 4));
        QByteArray v(packed.mid(w * h * 5 / 4));
        QCOMPARE(frameBytes(VideoDataConverter::videoFrameFromPlanes(QSize(w, h), u8(y), u8(u), u8(v), w)), packed);

        // The frame owns its memory: the codec may overwrite its planes.
        wideY.fill(0);
        wideU.fill(0);
        QCOMPARE(frameBytes(strided), packed);
    }

    // A decoded picture of any size, its planes each ending at a guard page
    // (as a decoder's last row may), is copied into a buffer of a pool that
    // ends at one too: every sample arrives, the last chroma row and column of
    // an odd size included, and neither the copy nor a reader of the frame's
    // planes (rows of (w + 1) / 2 chroma bytes, (h + 1) / 2 of them, as libyuv
    // reads them) touches a byte past either end.
    void planesOfAnySizeStayWithinTheirBuffers_data() { picture_sizes::addRows(); }
    void planesOfAnySizeStayWithinTheirBuffers()
    {
        QFETCH(QSize, size);
        const QSize chroma = picture_sizes::chromaSize(size);
        // Rows longer than the picture, as libvpx's are.
        guard_page::Plane planes[3] = { { size.width(), size.height(), size.width() + 13 },
            { chroma.width(), chroma.height(), chroma.width() + 7 },
            { chroma.width(), chroma.height(), chroma.width() + 5 } };
        // Only rowBytes of each row are filled. The stride leads to the next row, but there may be
        // no padding behind the last one.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < planes[p].rows; ++y)
                for (int x = 0; x < planes[p].rowBytes; ++x)
                    planes[p].row(y)[x] = sampleAt(p, x, y);
        const auto pool = guard_page::pool();
        const QVideoFrame strided = VideoDataConverter::videoFrameFromPlanes(*pool, size, planes[0].row(0),
            planes[1].row(0), planes[2].row(0), planes[0].stride, planes[1].stride, planes[2].stride);
        QCOMPARE(strided.size(), size);
        QCOMPARE(strided.pixelFormat(), QVideoFrame::Format_YUV420P);
        QCOMPARE(planesDiffer(strided), QString());

        // The same picture as one packed block, copied at once.
        const qint64 luma = qint64(size.width()) * size.height();
        // Counted from the rounded-up chroma size, since w * h * 3 / 2 is too small for odd sizes:
        // 5x3 needs 15 + 2 * 6 = 27 bytes, not 22.
        const qint64 chromaBytes = qint64(chroma.width()) * chroma.height();
        guard_page::Plane block(int(luma + 2 * chromaBytes), 1, int(luma + 2 * chromaBytes));
        uchar* b = block.row(0);
        // Plane 0 goes to the start, plane 1 to luma and plane 2 to luma + chromaBytes; for 5x3
        // these are bytes 0, 15 and 21.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < planes[p].rows; ++y)
                std::memcpy(b + (p == 0 ? 0 : luma + (p - 1) * chromaBytes) + qint64(y) * planes[p].rowBytes,
                    planes[p].row(y), size_t(planes[p].rowBytes));
        const QVideoFrame packed = VideoDataConverter::videoFrameFromPlanes(
            *pool, size, b, b + luma, b + luma + chromaBytes, size.width(), chroma.width(), chroma.width());
        QCOMPARE(planesDiffer(packed), QString());
        // A frame made without a pool is laid out alike.
        QCOMPARE(planesDiffer(VideoDataConverter::videoFrameFromPlanes(size, planes[0].row(0), planes[1].row(0),
                     planes[2].row(0), planes[0].stride, planes[1].stride, planes[2].stride)),
            QString());
    }

    void toVideoFrameIsAnIndependentCopy()
    {
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        VideoDataConverter c;
        c.update(image);
        const QVideoFrame frame = c.toVideoFrame();
        QCOMPARE(frame.size(), QSize(16, 8));
        QCOMPARE(bytesPerLineOf(frame), 16);
        const QByteArray before = frameBytes(frame);
        QCOMPARE(before, converterBytes(c));
        // An update of the same size writes into the converter's existing array, so a frame that
        // shared it would turn white here.
        image.fill(Qt::white);
        c.update(image);
        QCOMPARE(frameBytes(frame), before);
    }

    // Neither an empty converter nor a planar frame shorter than its size is read from.
    void emptyOrShortPicturesAreRefused()
    {
        const VideoDataConverter empty;
        const auto nothing = thrownBy([&] { empty.toVideoFrame(); });
        QVERIFY(nothing);
        QCOMPARE(std::string(nothing->what()), std::string("frame size component is zero"));
        // A converter that never held a picture has the default QSize. That size is odd as well,
        // so the message shows that this call does not test for evenness first, as
        // resizeDataBuffer does.
        QCOMPARE(fieldOf(*nothing, "size"), std::string("QSize[-1x-1]"));

        // The luma plane alone: 256 of the 384 bytes a 16x16 picture needs.
        const QVideoFrame lumaOnly(16 * 16, QSize(16, 16), 16, QVideoFrame::Format_YUV420P);
        VideoDataConverter c;
        // The stride of 16 is correct, so although the message speaks of the stride, only the byte
        // counts explain this refusal.
        const auto shortFrame = thrownBy([&] { c.update(lumaOnly, false); });
        QVERIFY(shortFrame);
        QCOMPARE(std::string(shortFrame->what()), std::string("unexpected stride on source image data"));
        QCOMPARE(fieldOf(*shortFrame, "expectedStride"), std::string("16"));
        QCOMPARE(fieldOf(*shortFrame, "srcBytes"), std::string("256"));
        QCOMPARE(fieldOf(*shortFrame, "expectedBytes"), std::string("384"));
        QVERIFY(c.isEmpty());
    }

    void mappingAFrameThatCannotBeMappedThrows()
    {
        VideoDataConverter c;
        const auto e = thrownBy([&] { c.update(QVideoFrame(), false); });
        QVERIFY(e);
        QCOMPARE(std::string(e->what()), std::string("failed to map QVideoFrame"));
        QCOMPARE(fieldOf(*e, "action"), std::string("ReadOnly"));
    }
};

// QImage and QVideoFrame need no window system, so a QCoreApplication is enough. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVideoConversion)
#include "test_video_conversion.moc"
