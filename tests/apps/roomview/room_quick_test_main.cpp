// Runs the room view's Qt Quick Test files with every engine prepared as the
// program prepares its own (kit, native types, the application's QML
// resources) and real native models published as the program does.

#include "fake_app.h"
#include "pattern_source.h"
#include "room_fixture.h"
#include "types/meta_types.h"

#include <QQmlEngine>

namespace {

class RoomSetup : public QuickTestSetup {
protected:
    void prepareProcess() override
    {
        registerSharedMetaTypes();
        RoomFixture::prepareStreams();
        qmlRegisterType<PatternSource>("RoomTest", 1, 0, "PatternSource");
    }

    void prepareEngine(QQmlEngine* engine) override
    {
        // Each test file gets a fresh engine, and with it an empty room.
        auto* fixture = new RoomFixture(natives(), engine);
        fixture->publish(engine->rootContext());
    }
};

} // namespace

int main(int argc, char** argv)
{
    return runQuickTests<RoomSetup>(argc, argv, "roomview");
}
