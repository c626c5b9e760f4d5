// Runs the room view's Qt Quick Test files with every engine prepared as the
// program prepares its own (kit, native types, the application's QML
// resources) and real native models published as the program does.

#include "orbelle.h"
#include "qml/qml_registration.h"
#include "room_fixture.h"
#include "types/meta_types.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace {

class RoomSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerOrbelleResources();
        registerSharedMetaTypes();
        registerQmlTypes();
        RoomFixture::prepareStreams();
        natives_ = std::make_unique<RoomNatives>();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // Each test file gets a fresh engine, and with it an empty room.
        auto* orbelle = new Orbelle(engine);
        orbelle->initializeEngine(engine);
        auto* fixture = new RoomFixture(natives_.get(), engine);
        fixture->publish(engine->rootContext());
    }

private:
    std::unique_ptr<RoomNatives> natives_;
};

} // namespace

int main(int argc, char** argv)
{
    // Controls 1 styles want a widget application, as the program has.
    QApplication app(argc, argv);
    RoomSetup setup;
    return quick_test_main_with_setup(argc, argv, "roomview", nullptr, &setup);
}

#include "room_quick_test_main.moc"
