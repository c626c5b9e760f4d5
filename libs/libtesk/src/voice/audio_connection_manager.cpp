#include "voice/audio_connection_manager.h"

#include "flog/flog.h"
#include "voice/ts3_client.h"

#include <QQmlEngine>

#include <stdexcept>

AudioConnectionManager* AudioConnectionManager::instance_ = nullptr;

AudioConnectionManager::AudioConnectionManager(int implementation, QObject* parent)
    : QObject(parent)
    , implementation_(static_cast<EImplType>(implementation))
{
    if (instance_)
        throw std::runtime_error("AudioConnectionManager is a singleton and there is already an instance");
    instance_ = this;
    if (implementation_ == Lib_TS3)
        initTS3Handler();
}

AudioConnectionManager::~AudioConnectionManager()
{
    instance_ = nullptr;
}

void AudioConnectionManager::initTS3Handler()
{
    TS3Client* client = TS3Client::instance();
    if (!client)
        return;
    connect(client, &TS3Client::talkStatusChanged, this, &AudioConnectionManager::userTalkStatusChanged);
    FLOG_DEBUG << "audio connection manager spawned" << flog::make_field("obj", *this)
               << flog::make_field("impl", *client);
}

void AudioConnectionManager::registerType()
{
    qmlRegisterUncreatableType<AudioConnectionManager>(
        "zediva", 1, 0, "AudioConnectionManager", QStringLiteral("Provided by the C++ side"));
}

std::ostream& operator<<(std::ostream& os, const AudioConnectionManager& manager)
{
    return os << "AudioConnectionManager(" << static_cast<const void*>(&manager) << ")";
}
