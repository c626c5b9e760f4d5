#pragma once

#include "voice/ts3_client.h"
#include "voice_sdk.h"
#include "voice_sdk_hook.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include <string>
#include <vector>

// The voice server every test talks to, on the stand-in library.
namespace fixture {

inline const std::string host = "127.0.0.1";
constexpr unsigned int port = 9987;
inline const std::string password = "s3cr3t-voice-pw";

// A fresh simulated world with one voice server.
inline void resetWorld()
{
    voicesdk::reset();
    voicesdk::addServer(host, port, password);
}

// Lets every callback the library has queued reach the main thread.
inline void settle()
{
    QVERIFY(voicesdk::drain());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

inline bool connectClient(TS3Client& client, const QString& nickname)
{
    if (!client.startServerConnection(QString::fromStdString(host), port, nickname, QString::fromStdString(password)))
        return false;
    return QTest::qWaitFor([&client] { return client.state() == ELibTS3ConnectionState::Established; }, 5000);
}

inline QSet<QString> split(const std::string& ids)
{
    const QStringList parts = QString::fromStdString(ids).split(' ', Qt::SkipEmptyParts);
    return QSet<QString>(parts.begin(), parts.end());
}

} // namespace fixture
