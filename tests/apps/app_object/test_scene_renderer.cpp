// The renderer the client picks from what it finds: a forced choice, whether
// an OpenGL context can be made, and the GL renderer's name.

#include "scene_renderer.h"

#include <QTest>

using scene_renderer::Choice;

// Checks the renderer decision by passing in all three inputs, so no GPU is needed. Qt Test runs
// decide() once per row added by decide_data(), comparing both choice and reason; knownNames()
// checks which spellings are accepted.
class TestSceneRenderer : public QObject {
    Q_OBJECT

private slots:
    void decide_data()
    {
        // Names and types here must match the QFETCH calls in decide(), and rows stream their
        // values in this order.
        QTest::addColumn<QString>("forced");
        QTest::addColumn<bool>("contextMade");
        QTest::addColumn<QString>("glRenderer");
        QTest::addColumn<bool>("software");
        QTest::addColumn<QString>("reason");

        const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
        const QString gpu = QStringLiteral("a hardware renderer");
        QTest::newRow("hardware GL") << QString() << true << gpu << false << "OpenGL";
        QTest::newRow("llvmpipe") << QString() << true << llvmpipe << true << "software OpenGL";
        QTest::newRow("softpipe") << QString() << true << QStringLiteral("softpipe") << true << "software OpenGL";
        QTest::newRow("name in capitals")
            << QString() << true << QStringLiteral("LLVMPIPE") << true << "software OpenGL";
        // A missing renderer name is not taken for a software one: with a context made, OpenGL
        // stays.
        QTest::newRow("renderer unknown") << QString() << true << QString() << false << "OpenGL";
        QTest::newRow("no context") << QString() << false << QString() << true << "no OpenGL";
        QTest::newRow("forced OpenGL on llvmpipe") << "opengl" << true << llvmpipe << false << "forced";
        // Case and surrounding spaces don't matter, so this overrides llvmpipe just as "opengl"
        // does.
        QTest::newRow("forced OpenGL, spelt loosely") << " OpenGL " << true << llvmpipe << false << "forced";
        QTest::newRow("forced software on a GPU") << "software" << true << gpu << true << "forced";
        // Qt Quick would abort the process without a context: never forced.
        QTest::newRow("forced OpenGL without a context") << "opengl" << false << QString() << true << "no OpenGL";
        // An unknown forced name falls through to detection: software on llvmpipe, OpenGL on the
        // GPU below.
        QTest::newRow("unknown name on llvmpipe") << "vulkan" << true << llvmpipe << true << "software OpenGL";
        QTest::newRow("unknown name on a GPU") << "vulkan" << true << gpu << false << "OpenGL";
    }
    void decide()
    {
        QFETCH(QString, forced);
        QFETCH(bool, contextMade);
        QFETCH(QString, glRenderer);
        QFETCH(bool, software);
        QFETCH(QString, reason);
        const scene_renderer::Decision d = scene_renderer::decide(forced, contextMade, glRenderer);
        QCOMPARE(d.choice == Choice::Software, software);
        // The reason tells apart rows with the same choice: llvmpipe and a missing context both
        // give software.
        QCOMPARE(QString::fromLatin1(d.reason), reason);
    }

    void knownNames()
    {
        QVERIFY(scene_renderer::isKnownName(QStringLiteral("opengl")));
        QVERIFY(scene_renderer::isKnownName(QStringLiteral("Software")));
        // A fragment of a name is not enough.
        QVERIFY(!scene_renderer::isKnownName(QStringLiteral("gl")));
        QVERIFY(!scene_renderer::isKnownName(QString()));
    }
};

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSceneRenderer)
#include "test_scene_renderer.moc"
