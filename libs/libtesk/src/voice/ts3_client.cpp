#include "voice/ts3_client.h"

#include "flog/flog.h"
#include "voice_sdk.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>

TS3Client* TS3Client::instance_ = nullptr;

namespace {

// The library's text for a code, which the library allocates and we must free;
// empty when it has none.
QString libraryErrorMessage(unsigned int code)
{
    char* text = nullptr;
    if (ts3client_getErrorMessage(code, &text) != VOICESDK_ERROR_ok || !text)
        return QString();
    const QString message = QString::fromUtf8(text);
    ts3client_freeMemory(text);
    return message;
}

} // namespace

namespace ts3 {

QString errorMessage(unsigned int code)
{
    const QString message = libraryErrorMessage(code);
    return message.isEmpty() ? QStringLiteral("invalid error code %1").arg(code) : message;
}

uint64_t spawnServerConnectionHandler()
{
    uint64_t id = 0;
    if (const unsigned int err = ts3client_spawnNewServerConnectionHandler(0, &id))
        throw tserror("createServerConnectionHandler", err);
    return id;
}

} // namespace ts3

TS3Client::TS3Client(QObject* parent)
    : QObject(parent)
{
    if (instance_)
        throw std::runtime_error("only once instance of TS3Client is allowed");
    instance_ = this;
    initTS();
}

TS3Client::~TS3Client()
{
    instance_ = nullptr;
    destroyServerConnection();
    if (const unsigned int err = ts3client_destroyClientLib()) {
        FLOG_ERROR << "Failed to destroy clientlib" << flog::make_field("obj", *this)
                   << flog::make_field("error", errorText(err).toStdString());
        emit errorOccurred(err);
    }
}

QString TS3Client::errorText(unsigned int code)
{
    const QString message = libraryErrorMessage(code);
    return message.isEmpty() ? QStringLiteral("Invalid error code") : message;
}

void TS3Client::initTS()
{
    static const ClientUIFunctions callbacks {};
    const QByteArray resources = (QCoreApplication::applicationDirPath() + QDir::separator()).toUtf8();
    const unsigned int err = ts3client_initClientLib(&callbacks, nullptr, 4, nullptr, resources.constData());
    ts3client_setLogVerbosity(2);
    if (err) {
        FLOG_ERROR << "Error during clientlib init" << flog::make_field("obj", *this)
                   << flog::make_field("error", ts3::errorMessage(err).toStdString());
        emit errorOccurred(err);
    }
    initServerConnectionHandler();
}

void TS3Client::initServerConnectionHandler()
{
    try {
        handlerId_ = ts3::spawnServerConnectionHandler();
    } catch (const ts3::tserror& e) {
        FLOG_ERROR << "Error spawning server connection handler" << flog::make_field("obj", *this)
                   << flog::make_field("error", ts3::errorMessage(e.code()).toStdString());
        emit errorOccurred(e.code());
    }
}

void TS3Client::destroyServerConnection()
{
    if (handlerId_ == 0)
        return;
    if (const unsigned int err = ts3client_destroyServerConnectionHandler(handlerId_)) {
        FLOG_ERROR << "Error destroying connection handler" << flog::make_field("obj", *this)
                   << flog::make_field("error", ts3::errorMessage(err).toStdString());
        emit errorOccurred(err);
    }
    handlerId_ = 0;
}

void TS3Client::userMuteList(QSet<QString> muteList)
{
    if (muteList == muteList_)
        return;
    FLOG_DEBUG << "received new mute list" << flog::make_field("obj", *this)
               << flog::make_field("muteListSize", muteList.size());
    muteList_ = std::move(muteList);
    // Applying the list to the voice clients needs an established voice
    // connection, which the stand-in library never reaches.
}

void TS3Client::setPushToTalkActive(bool active)
{
    if (active == pushToTalkActive_)
        return;
    pushToTalkActive_ = active;
    emit pushToTalkActiveChanged();
}

void TS3Client::registerType()
{
    qmlRegisterUncreatableType<TS3Client>("zediva", 1, 0, "TS3Client", QStringLiteral("Provided by the C++ side"));
}

std::ostream& operator<<(std::ostream& os, const TS3Client&)
{
    return os << "TS3Client";
}
