#include "voice_sdk_system_devices.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace voicesdk::detail {

namespace {

void query(QAudio::Mode mode, std::vector<Device>& devices, std::string& defaultId)
{
    devices.clear();
    defaultId.clear();
    // Qt's audio plugins need the application object for their search path.
    if (!QCoreApplication::instance())
        return;
    for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode)) {
        const std::string name = info.deviceName().toStdString();
        if (!name.empty())
            devices.push_back({ name, name });
    }
    const QAudioDeviceInfo fallback
        = mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice() : QAudioDeviceInfo::defaultOutputDevice();
    for (const Device& d : devices)
        if (d.id == fallback.deviceName().toStdString())
            defaultId = d.id;
    if (defaultId.empty() && !devices.empty())
        defaultId = devices.front().id;
}

} // namespace

void querySystemDevices(std::vector<Device>& capture, std::string& captureDefault, std::vector<Device>& playback,
    std::string& playbackDefault)
{
    query(QAudio::AudioInput, capture, captureDefault);
    query(QAudio::AudioOutput, playback, playbackDefault);
}

std::string systemDeviceSignature(const std::string& root)
{
    const QString base = QString::fromStdString(root);
    QByteArray signature;
    QFile cards(base + QStringLiteral("/proc/asound/cards"));
    if (cards.open(QIODevice::ReadOnly))
        signature += cards.readAll();
    signature += '\n';
    const QStringList nodes = QDir(base + QStringLiteral("/dev/snd"))
                                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    signature += nodes.join(QLatin1Char(' ')).toUtf8();
    for (const QString& config :
        { base + QStringLiteral("/etc/asound.conf"), QDir::homePath() + QStringLiteral("/.asoundrc") }) {
        const QFileInfo file(config);
        signature += '\n' + QByteArray::number(file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1);
    }
    return signature.toStdString();
}

} // namespace voicesdk::detail
