// Runs the kit's Qt Quick Test files with every engine prepared the way the
// program prepares its own: kit resources registered, then the registrar.

#include "orbelle.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QtQuickTest>

namespace {

// Qt's messages, for tests that check what the kit made Qt say (binding
// loops among them, which fail nothing by themselves). Each message still
// reaches the test log.
class QtMessages : public QObject {
    Q_OBJECT

public:
    // Never destroyed: Qt may still have messages to hand over at exit.
    static QtMessages& instance()
    {
        static auto* messages = new QtMessages;
        return *messages;
    }

    // Records from now on, earlier messages forgotten. The test library takes
    // Qt's messages over once the first test runs and passes none on, so the
    // handler goes in front of it then, not when the engine is made.
    Q_INVOKABLE void start()
    {
        QMutexLocker lock(&mutex_);
        messages_.clear();
        if (!installed_) {
            installed_ = true;
            previous_ = qInstallMessageHandler(&QtMessages::handle);
        }
    }
    // How many messages since start() hold `text`.
    Q_INVOKABLE int count(const QString& text) const
    {
        QMutexLocker lock(&mutex_);
        int n = 0;
        for (const QString& message : messages_)
            n += message.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QtMessages& self = instance();
            QMutexLocker lock(&self.mutex_);
            self.messages_ << message;
        }
        if (previous_)
            previous_(type, context, message);
    }

    static inline QtMessageHandler previous_ = nullptr;
    bool installed_ = false;
    mutable QMutex mutex_;
    QStringList messages_;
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
