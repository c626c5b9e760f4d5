#include "voice_sdk_system_devices.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace voicesdk::detail {

namespace {

const char* const kAlsaDefault = "default";
const char* const kSystemDefaultName = "System default";

// The card an ALSA device name belongs to ("hw:CARD=PCH,DEV=0" -> "PCH"), or "".
QString alsaCard(const QString& name)
{
    static const QRegularExpression card(QStringLiteral("[:,]CARD=([^,]+)"));
    const QRegularExpressionMatch m = card.match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Of a card's device names, the one that stands for the whole card: its own
// default ("sysdefault"), else the first listed.
bool betterCardDevice(const QString& candidate, const QString& current)
{
    return candidate.startsWith(QLatin1String("sysdefault:")) && !current.startsWith(QLatin1String("sysdefault:"));
}

// Card id -> name, from the lines " 0 [PCH            ]: HDA-Intel - HDA Intel PCH".
QMap<QString, QString> cardNames(const std::string& cards)
{
    static const QRegularExpression line(
        QStringLiteral("^\\s*\\d+\\s+\\[(\\S+)\\s*\\]:[^\\n]*? - ([^\\n]+)$"), QRegularExpression::MultilineOption);
    QMap<QString, QString> names;
    for (auto it = line.globalMatch(QString::fromStdString(cards)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        names.insert(m.captured(1), m.captured(2).trimmed());
    }
    return names;
}

void query(QAudio::Mode mode, std::vector<Device>& devices, std::string& defaultId)
{
    devices.clear();
    defaultId.clear();
    // Qt's audio plugins need the application object for their search path.
    if (!QCoreApplication::instance())
        return;
    std::vector<ListedDevice> listed;
    for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode))
        listed.push_back({ info.realm().toStdString(), info.deviceName().toStdString() });
    const QAudioDeviceInfo fallback
        = mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice() : QAudioDeviceInfo::defaultOutputDevice();
    QFile cards(QStringLiteral("/proc/asound/cards"));
    const std::string cardText = cards.open(QIODevice::ReadOnly) ? cards.readAll().toStdString() : std::string();
    devices = pickableDevices(listed, cardText, fallback.deviceName().toStdString(), defaultId);
}

} // namespace

std::vector<Device> pickableDevices(const std::vector<ListedDevice>& listed, const std::string& cards,
    const std::string& listedDefault, std::string& defaultId)
{
    // ALSA lists its plugins beside the devices ("lavrate", "samplerate",
    // "speexrate", "jack", "pulse", "upmix"): converters and bridges that
    // nobody picks as a microphone. What a user picks is the system default or
    // a sound card; a card appears under many names (hw, plughw, front,
    // dsnoop, ...), shown once under the card's own name.
    const QMap<QString, QString> names = cardNames(cards);
    std::vector<Device> devices;
    QMap<QString, size_t> cardEntry;
    QMap<std::string, std::string> idOf;
    for (const ListedDevice& d : listed) {
        if (d.name.empty())
            continue;
        const QString name = QString::fromStdString(d.name);
        if (d.realm != "alsa") {
            devices.push_back({ d.name, d.name });
            idOf.insert(d.name, d.name);
            continue;
        }
        if (d.name == kAlsaDefault) {
            if (!idOf.contains(d.name))
                devices.push_back({ kSystemDefaultName, d.name });
            idOf.insert(d.name, d.name);
            continue;
        }
        const QString card = alsaCard(name);
        if (card.isEmpty())
            continue;
        auto entry = cardEntry.find(card);
        if (entry == cardEntry.end()) {
            entry = cardEntry.insert(card, devices.size());
            devices.push_back({ names.value(card, card).toStdString(), d.name });
        } else if (betterCardDevice(name, QString::fromStdString(devices[*entry].id))) {
            devices[*entry].id = d.name;
        }
    }
    for (const ListedDevice& d : listed) {
        const QString card = alsaCard(QString::fromStdString(d.name));
        if (d.realm == "alsa" && cardEntry.contains(card))
            idOf.insert(d.name, devices[cardEntry.value(card)].id);
    }
    // ALSA lists its default last; a user looks for it first.
    std::stable_partition(devices.begin(), devices.end(), [](const Device& d) { return d.id == kAlsaDefault; });
    defaultId = idOf.value(listedDefault);
    if (defaultId.empty() && !devices.empty())
        defaultId = devices.front().id;
    return devices;
}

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
