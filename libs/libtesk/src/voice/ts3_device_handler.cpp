/*
 * Drives either the capture or the playback devices of the voice library through one set of
 * function pointers chosen in the constructor. Device queries turn the library's name and id pairs
 * into cached AudioDeviceInfo objects, and a device must be in that cache and still attached
 * before it can be selected. Opening and closing then act on the selection. Pre-processor values
 * are stored whenever they are set, but reach the library only while a device is open, so opening
 * sends the whole stored set. The level setter and the level reader share one scale, where 0 to 1
 * stands for -50 to 20 dB.
 */
#include "voice/ts3_device_handler.h"

#include "flog/flog.h"
#include "voice/audio_device_info.h"
#include "voice/ts3_client.h"
#include "voice_sdk.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

// The order of the names must match the BoolPreProcessor values, as the key is the index: Agc is 2
// and gives "agc". A key outside 0 to 3 gives nullptr, which the caller skips.
const char* boolPreProcessorName(int key)
{
    static const char* const names[] = { "denoise", "vad", "agc", "echo_canceling" };
    return key >= 0 && key < 4 ? names[key] : nullptr;
}

// Indexed by IntPreProcessor in the same way, so a new enum value needs a name here and a wider
// range check.
const char* intPreProcessorName(int key)
{
    static const char* const names[] = { "voiceactivation_level", "vad_extrabuffersize", "agc_level", "agc_max_gain" };
    return key >= 0 && key < 4 ? names[key] : nullptr;
}

// A {name, id} pair from the library, copied and released with its texts.
std::pair<QString, QString> takePair(char** pair)
{
    if (!pair)
        return {};
    // Both texts are copied and freed before the array that holds their pointers is released.
    std::pair<QString, QString> copy { ts3::takeText(pair[0]), ts3::takeText(pair[1]) };
    ts3client_freeMemory(pair);
    return copy;
}

// The timer starts on the first call, so a single reading means nothing by itself; only the
// difference between two readings is useful.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

// The parent is both the QObject owner and the source of the connection handler id. The clock
// defaults to the monotonic timer and can be replaced through setClock.
TS3DeviceHandler::TS3DeviceHandler(int type, TS3Client* parent)
    : QObject(parent)
    , type_(type)
    , client_(parent)
    , clock_(monotonicMs)
{
    // Type 0 is capture and any other value is playback. Choosing the functions once here lets the
    // query, open and close methods run without asking for the direction again.
    const bool capture = type == 0;
    getDefaultMode_ = capture ? ts3client_getDefaultCaptureMode : ts3client_getDefaultPlayBackMode;
    getDefaultDevice_ = capture ? ts3client_getDefaultCaptureDevice : ts3client_getDefaultPlaybackDevice;
    getDeviceList_ = capture ? ts3client_getCaptureDeviceList : ts3client_getPlaybackDeviceList;
    openDevice_ = capture ? ts3client_openCaptureDevice : ts3client_openPlaybackDevice;
    closeDevice_ = capture ? ts3client_closeCaptureDevice : ts3client_closePlaybackDevice;
}

// Asked anew on each use rather than stored, because the client's id starts at 0 and is set later.
uint64_t TS3DeviceHandler::clientHandlerId() const
{
    return client_ ? client_->connectionHandlerId() : 0;
}

QString TS3DeviceHandler::defaultMode() const
{
    char* mode = nullptr;
    if (getDefaultMode_(&mode) != 0)
        return QString();
    return ts3::takeText(mode);
}

// Asks the library afresh each time and returns only the devices present now, while the cache also
// keeps those met earlier. A failed query gives an empty list, which isDeviceAttached then reads
// as not attached.
QList<AudioDeviceInfo*> TS3DeviceHandler::queryAvailableDevices()
{
    QList<AudioDeviceInfo*> devices;
    char*** list = nullptr;
    if (getDeviceList_(defaultMode().toUtf8().constData(), &list) != 0)
        return devices;
    // The list ends with a null pointer. takePair frees each pair on the way, so only the outer
    // array is left to free after the loop.
    for (char*** pair = list; pair && *pair; ++pair) {
        const auto [name, id] = takePair(*pair);
        if (AudioDeviceInfo* device = findOrCreateDevice(name, id))
            devices.append(device);
        else
            FLOG_ERROR << "Queried invalid device!" << flog::make_field("obj", static_cast<const QObject*>(this))
                       << flog::make_field("type", type_);
    }
    ts3client_freeMemory(list);
    return devices;
}

// Returns nullptr if the library call fails or the device is invalid. A device found here enters
// the cache, so it passes the cache check in selectDevice without a full query.
AudioDeviceInfo* TS3DeviceHandler::getSystemDefaultDevice()
{
    char** pair = nullptr;
    if (const unsigned int err = getDefaultDevice_(defaultMode().toUtf8().constData(), &pair)) {
        FLOG_ERROR << "Error getting default capture device"
                   << flog::make_field("obj", static_cast<const QObject*>(this)) << flog::make_field("type", type_)
                   << flog::make_field("error", TS3Client::errorText(err));
        return nullptr;
    }
    const auto [name, id] = takePair(pair);
    return findOrCreateDevice(name, id);
}

// Name and id must both match, so a known id under a new name gets a second object. New devices
// are children of this handler, which owns them; callers must not delete them.
AudioDeviceInfo* TS3DeviceHandler::findOrCreateDevice(const QString& name, const QString& uniqueDeviceName)
{
    for (AudioDeviceInfo* device : qAsConst(cache_))
        if (device->name() == name && device->uniqueDeviceName() == uniqueDeviceName)
            return device;
    auto* device = new AudioDeviceInfo(name, uniqueDeviceName, this);
    // An invalid device is deleted before it reaches the cache, so callers have to expect nullptr.
    if (!device->isValid()) {
        delete device;
        return nullptr;
    }
    cache_.append(device);
    return device;
}

// Compares by value, so a caller's own AudioDeviceInfo with the same name and id counts as cached.
bool TS3DeviceHandler::isDeviceCached(const QString& name, const QString& uniqueDeviceName) const
{
    return std::any_of(cache_.begin(), cache_.end(),
        [&](AudioDeviceInfo* d) { return d->name() == name && d->uniqueDeviceName() == uniqueDeviceName; });
}

// Matches on the id alone, unlike the cache lookup. It runs a full device query, so it costs
// library calls and may add new devices to the cache.
bool TS3DeviceHandler::isDeviceAttached(AudioDeviceInfo* device)
{
    if (!device)
        return false;
    const QString unique = device->uniqueDeviceName();
    const QList<AudioDeviceInfo*> devices = queryAvailableDevices();
    return std::any_of(
        devices.begin(), devices.end(), [&unique](AudioDeviceInfo* d) { return d->uniqueDeviceName() == unique; });
}

bool TS3DeviceHandler::isSelectedDeviceAttached()
{
    return isDeviceAttached(selected_);
}

// Changes the selection only after every check has passed; a refusal leaves the previous device
// selected. It does not open the new device or close the old one.
void TS3DeviceHandler::selectDevice(AudioDeviceInfo* device)
{
    const auto* self = static_cast<const QObject*>(this);
    if (!device || !device->isValid()) {
        FLOG_ERROR << "Device is not valid." << flog::make_field("obj", self) << flog::make_field("type", type_);
        return;
    }
    FLOG_DEBUG << "Selecting device" << flog::make_field("obj", self) << flog::make_field("type", type_)
               << flog::make_field("name", device->name())
               << flog::make_field("uniqueDeviceName", device->uniqueDeviceName());
    // This compares pointers. An equal device in a different object passes and is resolved to the
    // cached object further down.
    if (device == selected_) {
        FLOG_ERROR << "Device is already selected." << flog::make_field("obj", self) << flog::make_field("type", type_)
                   << flog::make_field("type", type_);
        return;
    }
    if (!isDeviceCached(device->name(), device->uniqueDeviceName())) {
        FLOG_ERROR << "Cannot select a non cached device. Query device first." << flog::make_field("obj", self)
                   << flog::make_field("type", type_);
        return;
    }
    if (!isDeviceAttached(device)) {
        FLOG_ERROR << "Cannot select a non attached device!" << flog::make_field("obj", self)
                   << flog::make_field("type", type_);
        return;
    }
    // The old device is deselected first, so two devices are not marked as selected at the same
    // time.
    if (selected_) {
        FLOG_DEBUG << "Deselecting device" << flog::make_field("obj", self) << flog::make_field("type", type_)
                   << flog::make_field("name", selected_->name())
                   << flog::make_field("uniqueDeviceName", selected_->uniqueDeviceName());
        selected_->setSelected(false);
    }
    // Takes the cached object instead of the caller's, so the selection stays owned by this
    // handler. The cache check above guarantees a match, so the result is not null.
    selected_ = findOrCreateDevice(device->name(), device->uniqueDeviceName());
    selected_->setSelected(true);
    FLOG_DEBUG << "Device selected" << flog::make_field("obj", self) << flog::make_field("type", type_)
               << flog::make_field("name", selected_->name())
               << flog::make_field("uniqueDeviceName", selected_->uniqueDeviceName());
}

// Returns false with open_ unchanged if there is no valid selection or the library refuses. On
// success the state is updated before openChanged is emitted, so listeners already see isOpen() as
// true.
bool TS3DeviceHandler::openSelectedDevice(quint64 handlerId)
{
    const auto* self = static_cast<const QObject*>(this);
    if (!selected_ || !selected_->isValid()) {
        FLOG_ERROR << "Unable to open device. No device selected or selected device is invalid"
                   << flog::make_field("obj", self) << flog::make_field("type", type_);
        return false;
    }
    FLOG_DEBUG << "Opening device" << flog::make_field("obj", self) << flog::make_field("type", type_)
               << flog::make_field("name", selected_->name())
               << flog::make_field("uniqueDeviceName", selected_->uniqueDeviceName());
    const qint64 started = clock_();
    const unsigned int err = openDevice_(
        handlerId, defaultMode().toUtf8().constData(), selected_->uniqueDeviceName().toUtf8().constData());
    if (err) {
        FLOG_ERROR << "Error while opening device" << flog::make_field("obj", self) << flog::make_field("type", type_)
                   << flog::make_field("error", TS3Client::errorText(err))
                   << flog::make_field("name", selected_->name())
                   << flog::make_field("uniqueDeviceName", selected_->uniqueDeviceName());
        return false;
    }
    open_ = true;
    const qint64 duration = clock_() - started;
    // Only a successful opening is timed. Exactly 1000 ms passes quietly; 1001 ms is logged, and
    // the device still counts as open.
    if (duration > 1000)
        FLOG_WARNING << "__openDevice took very long" << flog::make_field("obj", self)
                     << flog::make_field("duration_ms", duration);
    selected_->setOpen(true);
    emit openChanged(true);
    // Values set while the device was closed were only stored, so they are sent now. On the
    // playback side both maps stay empty, because the setters refuse, and these calls do nothing.
    applyBoolPreProcessors();
    applyIntPreProcessors();
    return true;
}

// If the library refuses to close, open_ stays as it was and no signal is emitted.
bool TS3DeviceHandler::closeSelectedDevice(quint64 handlerId)
{
    const auto* self = static_cast<const QObject*>(this);
    if (const unsigned int err = closeDevice_(handlerId)) {
        FLOG_ERROR << "Error while closing device" << flog::make_field("obj", self) << flog::make_field("type", type_)
                   << flog::make_field("error", TS3Client::errorText(err));
        return false;
    }
    open_ = false;
    // The library has already closed the device at this point, so a missing selection is logged
    // but the call still succeeds.
    if (selected_ && selected_->isValid())
        selected_->setOpen(false);
    else
        FLOG_ERROR << "Device to close is invalid or null" << flog::make_field("obj", self)
                   << flog::make_field("type", type_);
    emit openChanged(false);
    return true;
}

// Guards the pre-processor setters and the level reader, which work only for capture. A refusal is
// logged here, so callers just return.
bool TS3DeviceHandler::checkCaptureType() const
{
    if (type_ == 0)
        return true;
    FLOG_ERROR << "Failed check for type input device";
    return false;
}

void TS3DeviceHandler::setPreProcessorConfig(BoolPreProcessor key, bool value)
{
    if (!checkCaptureType())
        return;
    // Stored before the open check, so a value set while closed is kept for the next opening.
    // While open, the whole map is sent again, not just this key.
    boolValues_[key] = value;
    if (open_)
        applyBoolPreProcessors();
}

void TS3DeviceHandler::setPreProcessorConfig(IntPreProcessor key, int value)
{
    if (!checkCaptureType())
        return;
    intValues_[key] = value;
    if (open_)
        applyIntPreProcessors();
}

// Sends one value as text to the handler id the client holds at this moment. A failure is only
// logged, so the remaining values are still tried.
void TS3DeviceHandler::applyPreProcessor(const char* name, const QString& value)
{
    const auto* self = static_cast<const QObject*>(this);
    if (const unsigned int err
        = ts3client_setPreProcessorConfigValue(clientHandlerId(), name, value.toUtf8().constData()))
        FLOG_ERROR << "Error while setting pre-processor" << flog::make_field("obj", self)
                   << flog::make_field("type", type_) << flog::make_field("type", name)
                   << flog::make_field("value", value) << flog::make_field("error", TS3Client::errorText(err));
    else
        FLOG_DEBUG << "Pre-processor successfully set" << flog::make_field("obj", self)
                   << flog::make_field("type", type_) << flog::make_field("type", name)
                   << flog::make_field("value", value);
}

void TS3DeviceHandler::applyBoolPreProcessors()
{
    for (auto it = boolValues_.cbegin(); it != boolValues_.cend(); ++it) {
        const char* name = boolPreProcessorName(it.key());
        if (!name) {
            FLOG_ERROR << "Unsuported pre-processor type" << flog::make_field("obj", static_cast<const QObject*>(this))
                       << flog::make_field("type", type_) << flog::make_field("type", it.key());
            // An unknown key is skipped so that it does not hold back the values after it.
            continue;
        }
        // The library takes these values as text, so a bool becomes the word "true" or "false".
        applyPreProcessor(name, it.value() ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

void TS3DeviceHandler::applyIntPreProcessors()
{
    for (auto it = intValues_.cbegin(); it != intValues_.cend(); ++it) {
        const char* name = intPreProcessorName(it.key());
        if (!name) {
            FLOG_ERROR << "Unsuported pre-processor type" << flog::make_field("obj", static_cast<const QObject*>(this))
                       << flog::make_field("type", type_) << flog::make_field("type", it.key());
            continue;
        }
        applyPreProcessor(name, QString::number(it.value()));
    }
}

// Maps 0 to 1 onto whole decibels: 0 gives -50, 0.5 gives 35 - 50 = -15 and 1 gives 20. An
// out-of-range level is logged, then corrected and still applied, so 1.5 acts as 1.
void TS3DeviceHandler::setVADLevel(float level)
{
    // Written as a negated range test because comparisons with NaN are false; testing for below 0
    // or above 1 would let NaN through.
    if (!(level >= 0.f && level <= 1.f)) {
        FLOG_ERROR << "Attempted to set invalid VAD level" << flog::make_field("obj", static_cast<const QObject*>(this))
                   << flog::make_field("value", level);
        // A NaN would reach the integer conversion below undefined.
        level = std::isnan(level) ? 0.f : std::clamp(level, 0.f, 1.f);
    }
    // 0 to 1 spans the library's useful range of -50 to 20 dB.
    setPreProcessorConfig(VoiceActivationLevel, static_cast<int>(std::trunc(70.f * level)) - 50);
}

// Reverses the scale of setVADLevel, so the level read can be compared with the threshold set: -15
// dB gives 35 / 70 = 0.5. Failures also give 0, so a caller can't tell them from silence.
float TS3DeviceHandler::getDecibelLastPeriod()
{
    // Checked before the type, so asking a closed device gives 0 without an error record.
    if (!open_)
        return 0.f;
    if (!checkCaptureType())
        return 0.f;
    float db = 0.f;
    if (const unsigned int err
        = ts3client_getPreProcessorInfoValueFloat(clientHandlerId(), "decibel_last_period", &db)) {
        FLOG_ERROR << "Could not get last decibel value" << flog::make_field("obj", static_cast<const QObject*>(this))
                   << flog::make_field("error", TS3Client::errorText(err));
        return 0.f;
    }
    // Together with the min below, this keeps the result within 0 to 1: -60 dB gives 0 and 30 dB
    // gives 1.
    if (db < -50.f)
        return 0.f;
    return std::min(1.f, (db + 50.f) / 70.f);
}
