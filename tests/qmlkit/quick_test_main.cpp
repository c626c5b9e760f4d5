// Runs the kit's Qt Quick Test files with every engine prepared the way the
// program prepares its own: kit resources registered, then the registrar.

#include "orbelle.h"
#include "qt_messages.h"

#include <QApplication>
#include <QCursor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>

namespace {

// Moves the system pointer, so that Qt learns of it as of a user's move (the
// application's last cursor position included). TestCase.mouseMove hands its
// event to the window alone: an item that checks by itself whether it lies
// under the pointer, as a MouseArea does when it becomes visible, never sees
// where TestCase put it.
class Pointer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void moveTo(QQuickItem* item, qreal x, qreal y)
    {
        QCursor::setPos(item->mapToGlobal(QPointF(x, y)).toPoint());
        QCoreApplication::processEvents();
    }
};

class KitSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { registerOrbelleResources(); }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // One registrar per engine: each test file gets a fresh engine.
        auto* orbelle = new Orbelle(engine);
        orbelle->initializeEngine(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("qtMessages"), &QtMessages::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("pointer"), new Pointer(engine));
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Controls 1 styles want a widget application, as the program has.
    QApplication app(argc, argv);
    KitSetup setup;
    return quick_test_main_with_setup(argc, argv, "qmlkit", nullptr, &setup);
}

#include "quick_test_main.moc"
