// Runs the interface's logic files under Qt Quick Test. Every engine gets the
// kit, the native types and the native side as the program publishes it, with
// the application object and its service client as fakes and the English
// catalog whatever the language setting says; the voice objects run on the
// voice library stand-in with one voice server, and the global key listener
// on the test keyboard source, once per process as in the program.

#include "fake_app.h"
#include "input/global_key_listener.h"
#include "platform/keyboard_hook_fake.h"
#include "test_bench.h"
#include "voice_sdk_hook.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

namespace {

class AppLogicSetup : public QuickTestSetup {
protected:
    void prepareProcess() override
    {
        voicesdk::reset();
        voicesdk::addServer(TestBench::voiceHost, TestBench::voicePort, TestBench::voicePassword);
        keys_ = std::make_unique<GlobalKeyListener>(std::make_unique<KeyboardHookFake>());
    }

    void prepareEngine(QQmlEngine* engine) override
    {
        auto* context = new AppContext(natives(), FakeApp::Catalog::English, engine);
        context->publish(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("testBench"), new TestBench(context->app(), engine));
    }

private:
    std::unique_ptr<GlobalKeyListener> keys_;
};

} // namespace

int main(int argc, char** argv)
{
    return runQuickTests<AppLogicSetup>(argc, argv, "app_logic");
}
