// Runs the kit's Qt Quick Test files with every engine prepared the way the
// program prepares its own: kit resources registered, then the registrar.

#include "orbelle.h"
#include "qt_messages.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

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
