/*
 * Connects the interface to the capture and playback handlers of the voice client. A changed
 * device list makes it query the handlers, replace a selected device that is gone and then update
 * the model of that direction. Selections by the user and by this fallback take the same path,
 * which closes an open device and opens the new one. A timer polls the input level while the
 * capture device is open. The handlers are held as QPointer, which turns null when they are
 * deleted, so methods check them before use.
 */
#include "voice/audio_device_manager.h"

#include "flog/flog.h"
#include "types/qml_module.h"
#include "voice/audio_device_base_model.h"
#include "voice/audio_device_info.h"
#include "voice/ts3_client.h"
#include "voice/ts3_device_handler.h"

#include <QQmlEngine>

namespace {

// How often the input level is read while the meter is wanted.
constexpr int decibelIntervalMs = 100;

} // namespace

AudioDeviceManager::AudioDeviceManager(QObject* parent)
    : QObject(parent)
{
    client_ = TS3Client::instance();
    // Leaving here keeps the models and both handlers null. The null checks in the other methods
    // rest on that, and the model getters return null.
    if (!client_) {
        FLOG_ERROR << "TS3 client is not initialized!" << flog::make_field("obj", *this);
        return;
    }
    capture_ = client_->captureHandler();
    playback_ = client_->playbackHandler();
    inputModel_ = new AudioDeviceBaseModel(this);
    outputModel_ = new AudioDeviceBaseModel(this);
    QQmlEngine::setObjectOwnership(inputModel_, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(outputModel_, QQmlEngine::CppOwnership);

    connect(client_, &TS3Client::deviceListChanged, this, &AudioDeviceManager::deviceListChanged);
    connect(capture_, &TS3DeviceHandler::openChanged, this, &AudioDeviceManager::inputOpenChanged);
    connect(playback_, &TS3DeviceHandler::openChanged, this, &AudioDeviceManager::outputOpenChanged);

    // The connections above report later changes only, so the models are filled once by hand, with
    // the mode that the check in deviceListChanged accepts.
    deviceListChanged(capture_->defaultMode(), true);
    deviceListChanged(playback_->defaultMode(), false);

    capture_->setPreProcessorConfig(TS3DeviceHandler::EchoCanceling, true);
    capture_->setPreProcessorConfig(TS3DeviceHandler::Vad, true);
    capture_->setPreProcessorConfig(TS3DeviceHandler::Agc, true);
    capture_->setPreProcessorConfig(TS3DeviceHandler::VadExtraBufferSize, 0);

    timer_.setInterval(decibelIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &AudioDeviceManager::onDecibelTimerTick);
}

quint64 AudioDeviceManager::handlerId() const
{
    return client_ ? client_->connectionHandlerId() : 0;
}

void AudioDeviceManager::deviceListChanged(QString mode, bool input)
{
    if (!capture_ || !playback_)
        return;
    if (mode.isEmpty()) {
        FLOG_WARNING << "No device mode defined, skipping device update." << flog::make_field("obj", *this);
        return;
    }
    const QList<AudioDeviceInfo*> captureDevices = capture_->queryAvailableDevices();
    const QList<AudioDeviceInfo*> playbackDevices = playback_->queryAvailableDevices();
    if (input && !capture_->cacheEmpty() && mode == capture_->defaultMode())
        refreshBranch(capture_, captureDevices, true);
    else if (!playback_->cacheEmpty() && mode == playback_->defaultMode())
        refreshBranch(playback_, playbackDevices, false);
}

void AudioDeviceManager::refreshBranch(TS3DeviceHandler* handler, const QList<AudioDeviceInfo*>& devices, bool input)
{
    // The selection is repaired before the model is updated. When a default device exists, slots
    // of deviceRemoved therefore find the selection already moved off the lost device.
    if (!handler->isSelectedDeviceAttached()) {
        FLOG_INFO << (input ? "Selected audio input device unpluged, resetting to default."
                            : "Selected audio output device unplugged, resetting to default.")
                  << flog::make_field("obj", *this);
        // Only a device that was there can be lost: the first device to
        // appear must not read as the loss of the user's choice.
        if (handler->selectedDevice()) {
            // Sent before the fallback is chosen, so a slot can still read the lost device as the
            // selected one.
            if (input)
                emit inputDeviceLost();
            else
                emit outputDeviceLost();
        }
        // Goes through the public setters, so an open device is reopened on the fallback and the
        // interface hears of the new selection. Without a default device the selection stays as it
        // was.
        if (AudioDeviceInfo* fallback = handler->getSystemDefaultDevice()) {
            if (input)
                setSelectedInputDevice(fallback);
            else
                setSelectedOutputDevice(fallback);
        } else {
            FLOG_INFO << (input ? "Default audio input device is not avialable."
                                : "Default audio output device is not avialable.")
                      << flog::make_field("obj", *this);
        }
    }
    (input ? inputModel_ : outputModel_)->update(devices);
}

bool AudioDeviceManager::inputOpen() const
{
    return capture_ && capture_->isOpen();
}

bool AudioDeviceManager::outputOpen() const
{
    return playback_ && playback_->isOpen();
}

void AudioDeviceManager::setInputOpen(bool open)
{
    setOpen(capture_, open);
}

void AudioDeviceManager::setOutputOpen(bool open)
{
    setOpen(playback_, open);
}

void AudioDeviceManager::setOpen(TS3DeviceHandler* handler, bool open)
{
    if (!handler)
        return;
    if (open)
        handler->openSelectedDevice(handlerId());
    else
        handler->closeSelectedDevice(handlerId());
}

AudioDeviceInfo* AudioDeviceManager::selectedInputDevice() const
{
    return capture_ ? capture_->selectedDevice() : nullptr;
}

AudioDeviceInfo* AudioDeviceManager::selectedOutputDevice() const
{
    return playback_ ? playback_->selectedDevice() : nullptr;
}

void AudioDeviceManager::setSelectedInputDevice(AudioDeviceInfo* device)
{
    if (writeSelected(capture_, device))
        emit selectedInputDeviceChanged(device);
}

void AudioDeviceManager::setSelectedOutputDevice(AudioDeviceInfo* device)
{
    if (writeSelected(playback_, device))
        emit selectedOutputDeviceChanged(device);
}

bool AudioDeviceManager::writeSelected(TS3DeviceHandler* handler, AudioDeviceInfo* device)
{
    if (!handler)
        return false;
    // The same unique name counts as the same device even behind another pointer, which spares an
    // open device a needless restart. Null against a selected device is a change; null against
    // null is not.
    AudioDeviceInfo* current = handler->selectedDevice();
    if (device == current || (device && current && device->uniqueDeviceName() == current->uniqueDeviceName()))
        return false;
    // The library switches devices only through close and open.
    const bool wasOpen = handler->isOpen();
    if (wasOpen)
        handler->closeSelectedDevice(handlerId());
    // Must stand between the two calls: the close is meant for the old device, the open for the
    // new one.
    handler->selectDevice(device);
    if (wasOpen)
        handler->openSelectedDevice(handlerId());
    return true;
}

void AudioDeviceManager::setPushToTalkActive(bool active)
{
    if (active == pushToTalkActive_)
        return;
    // Recorded and reported only. The voice client is not called here; a listener to the signal
    // has to pass the value on.
    pushToTalkActive_ = active;
    emit pushToTalkActiveChanged(active);
}

void AudioDeviceManager::setVADLevel(float level)
{
    if (capture_)
        capture_->setVADLevel(level);
}

void AudioDeviceManager::setVADVariant(QVariant level)
{
    // canConvert<float> holds for any text, and garbage would read as 0: the
    // lowest threshold, an always open microphone.
    bool ok = false;
    // The text "0.5" sets the level to 0.5, while "abc" leaves ok false and the level as it was.
    const float value = level.toFloat(&ok);
    if (ok)
        setVADLevel(value);
}

void AudioDeviceManager::setDecibelUpdateEnabled(bool enabled)
{
    // Enabling does not check the device: with the input closed, the first tick about 100 ms later
    // stops the timer again and reports false. Starting while it runs restarts the interval.
    if (enabled) {
        timer_.start();
    } else {
        timer_.stop();
        decibel_ = 0.f;
        emit decibelChanged(0.f);
    }
    emit decibelUpdateEnabledChanged(enabled);
}

void AudioDeviceManager::onDecibelTimerTick()
{
    // A closed input ends the metering for good, not just for this tick; it has to be enabled
    // again after the device is reopened.
    if (!capture_ || !capture_->isOpen()) {
        timer_.stop();
        decibel_ = 0.f;
        emit decibelChanged(0.f);
        emit decibelUpdateEnabledChanged(false);
        return;
    }
    const float level = capture_->getDecibelLastPeriod();
    if (level == decibel_)
        return;
    decibel_ = level;
    emit decibelChanged(level);
}

AudioDeviceInfo* AudioDeviceManager::getDeviceByUniqueName(const QString& uniqueDeviceName)
{
    if (uniqueDeviceName.isEmpty() || !capture_ || !playback_)
        return nullptr;
    // Capture devices come first, so a name found in both directions yields the input device.
    for (TS3DeviceHandler* handler : { capture_.data(), playback_.data() })
        for (AudioDeviceInfo* device : handler->queryAvailableDevices())
            if (device->isValid() && device->uniqueDeviceName() == uniqueDeviceName)
                return device;
    return nullptr;
}

void AudioDeviceManager::registerType()
{
    qmlRegisterUncreatableType<AudioDeviceManager>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "AudioDeviceManager", QString::fromLatin1(qml_reason::providedByCppSide));
}

std::ostream& operator<<(std::ostream& os, const AudioDeviceManager& manager)
{
    return os << static_cast<const QObject*>(&manager);
}
