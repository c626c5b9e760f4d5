#pragma once

// Qt's messages, for Qt Quick tests that check what the QML made Qt say:
// binding loops and Binding's restore warnings fail nothing by themselves, yet
// land in every user's log. Each message still reaches the test log. A runner
// lists this header among its sources (for moc) and publishes the one instance
// as "qtMessages".

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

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
        for (const auto& message : messages_)
            n += message.second.contains(text) ? 1 : 0;
        return n;
    }
    // The warnings (and worse) since start(), in order.
    Q_INVOKABLE QStringList warnings() const
    {
        QMutexLocker lock(&mutex_);
        QStringList found;
        for (const auto& message : messages_) {
            if (message.first != QtDebugMsg && message.first != QtInfoMsg)
                found << message.second;
        }
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QtMessages& self = instance();
            QMutexLocker lock(&self.mutex_);
            self.messages_.append({ type, message });
        }
        if (previous_)
            previous_(type, context, message);
    }

    static inline QtMessageHandler previous_ = nullptr;
    bool installed_ = false;
    mutable QMutex mutex_;
    QList<std::pair<QtMsgType, QString>> messages_;
};
