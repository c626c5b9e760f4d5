// Runs the application's Qt Quick Test files against the real QML tree, the
// kit and the zediva types, with the native side as the program publishes
// it: real models, voice and stream objects, and a fake application object
// and service client that tests can put into any state.

#include "fake_app.h"
#include "support/shell_test_support.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace {

class ShellSetup : public QuickTestSetup {
protected:
    void prepareEngine(QQmlEngine* engine) override
    {
        // Everything per engine: each test file starts from scratch.
        auto* context = new AppContext(natives(), FakeApp::Catalog::FollowsLanguage, engine);
        context->publish(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("shellTest"),
            new ShellTestSupport(context->users(), context->chats(), context->rooms(), context->app(), engine));
    }
};

} // namespace

int main(int argc, char** argv)
{
    return runQuickTests<ShellSetup>(argc, argv, "app");
}
