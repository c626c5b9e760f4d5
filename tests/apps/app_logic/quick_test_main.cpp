// Runs the interface's logic files under Qt Quick Test. Every engine gets the
// kit, the native types and its own context objects: the real notification
// manager, stream manager, settings and English catalog, and stand-ins for the application
// object and its service client.

#include "fake_application.h"
#include "models/notification_manager.h"
#include "orbelle.h"
#include "qml/qml_registration.h"
#include "settings/dyn_settings.h"
#include "stream/stream_manager.h"
#include "test_bench.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QtQuickTest>

namespace {

class AppLogicSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerOrbelleResources();
        registerQmlTypes();
        // Notices are checked by the texts a user reads.
        if (!translator_.load(QStringLiteral(":/ostrel-en")))
            qFatal("English catalog missing from the resources");
        QCoreApplication::installTranslator(&translator_);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* orbelle = new Orbelle(engine);
        orbelle->initializeEngine(engine);

        auto* application = new FakeApplication(engine);
        auto* coreSettings = new DynSettings(engine);
        coreSettings->setDefaultsSource(DynSettings::DefaultValue);
        coreSettings->setFilename(QStringLiteral("core_settings_local.ini"));
        coreSettings->addSetting(QStringLiteral("Language"), Setting::String, false);

        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("App"), application);
        // Files that import App.Ostrel see its App type under that name, so
        // tests reach the stand-in under another.
        context->setContextProperty(QStringLiteral("testApp"), application);
        context->setContextProperty(QStringLiteral("coreSettings"), coreSettings);
        context->setContextProperty(QStringLiteral("notificationManager"), new NotificationManager(false, engine));
        context->setContextProperty(QStringLiteral("streamManager"), new StreamManager(engine));
        context->setContextProperty(QStringLiteral("testBench"), new TestBench(application, engine));
    }

private:
    QTranslator translator_;
};

} // namespace

int main(int argc, char** argv)
{
    // The kit's Controls 1 styles want a widget application, as the program has.
    QApplication app(argc, argv);
    AppLogicSetup setup;
    return quick_test_main_with_setup(argc, argv, "app_logic", nullptr, &setup);
}

#include "quick_test_main.moc"
