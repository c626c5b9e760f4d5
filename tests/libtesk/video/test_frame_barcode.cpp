// The frame-number barcode read back from luma planes as coding and scaling
// leave them: every size the cameras and publishers send, a number's every
// bit, and a band that shows no clean barcode.

#include "video/frame_barcode.h"

#include <QtTest>

#include <vector>

namespace {

std::vector<unsigned char> plane(QSize size, unsigned char fill)
{
    return std::vector<unsigned char>(static_cast<size_t>(size.width() * size.height()), fill);
}

} // namespace

class TestFrameBarcode : public QObject {
    Q_OBJECT

private slots:
    void drawnNumbersReadBack_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("number");
        QTest::newRow("demo guest") << QSize(320, 240) << 0xA5C3;
        QTest::newRow("stream benchmark") << QSize(448, 336) << 1;
        QTest::newRow("all bits") << QSize(1280, 720) << 0xFFFF;
        QTest::newRow("no bits") << QSize(640, 360) << 0;
        QTest::newRow("odd width") << QSize(422, 238) << 0x8001;
        QTest::newRow("two pixels a bar") << QSize(32, 24) << 0x5AA5;
    }
    void drawnNumbersReadBack()
    {
        QFETCH(QSize, size);
        QFETCH(int, number);
        auto luma = plane(size, 128);
        FrameBarcode::draw(luma.data(), size.width(), size, number);
        QCOMPARE(FrameBarcode::read(luma.data(), size.width(), size), number);
    }

    // Numbers wrap at 2^16, as the pattern camera's counter does.
    void numbersWrap()
    {
        const QSize size(320, 240);
        auto luma = plane(size, 128);
        FrameBarcode::draw(luma.data(), size.width(), size, 0x10002);
        QCOMPARE(FrameBarcode::read(luma.data(), size.width(), size), 2);
    }

    // Bars smeared towards grey, or no barcode at all, are refused rather
    // than read as some other number.
    void unclearBandIsRefused_data()
    {
        QTest::addColumn<unsigned char>("grey");
        QTest::newRow("mid grey") << static_cast<unsigned char>(128);
        QTest::newRow("just light of the margin") << static_cast<unsigned char>(167);
        QTest::newRow("just dark of the margin") << static_cast<unsigned char>(89);
    }
    void unclearBandIsRefused()
    {
        QFETCH(unsigned char, grey);
        const QSize size(320, 240);
        auto luma = plane(size, 128);
        FrameBarcode::draw(luma.data(), size.width(), size, 0xFFFF);
        const QRect bar = FrameBarcode::bar(size, 7);
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            std::fill_n(luma.begin() + y * size.width() + bar.left(), bar.width(), grey);
        QCOMPARE(FrameBarcode::read(luma.data(), size.width(), size), -1);
    }

    // Rows further apart than the width, as a decoder's padded planes are.
    void strideIsHonoured()
    {
        const QSize size(320, 240);
        const int stride = 384;
        std::vector<unsigned char> luma(static_cast<size_t>(stride * size.height()), 128);
        FrameBarcode::draw(luma.data(), stride, size, 0x1234);
        QCOMPARE(FrameBarcode::read(luma.data(), stride, size), 0x1234);
        QCOMPARE(FrameBarcode::read(luma.data(), size.width(), size), -1);
    }

    void tooSmallToCarryIsRefused()
    {
        const QSize size(8, 8);
        auto luma = plane(size, 235);
        QCOMPARE(FrameBarcode::read(luma.data(), size.width(), size), -1);
    }
};

QTEST_APPLESS_MAIN(TestFrameBarcode)
#include "test_frame_barcode.moc"
