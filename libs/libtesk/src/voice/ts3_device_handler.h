#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class AudioDeviceInfo;
class TS3Client;

// The sound devices of one direction of the voice library: lists them, keeps
// one AudioDeviceInfo per device ever met (never pruned, so a device that
// comes back is the same object), selects, opens and closes one of them and,
// on the capture side, keeps the pre-processor values and reads the level.
// No operation throws; refusals are error records. Main thread.
class TS3DeviceHandler : public QObject {
    Q_OBJECT

public:
    enum BoolPreProcessor { Denoise = 0, Vad = 1, Agc = 2, EchoCanceling = 3 };
    enum IntPreProcessor { VoiceActivationLevel = 0, VadExtraBufferSize = 1, AgcLevel = 2, AgcMaxGain = 3 };
    // Milliseconds of a monotonic clock, for timing the opening of a device.
    using Clock = std::function<qint64()>;

    TS3DeviceHandler(int type, TS3Client* parent);

    int type() const { return type_; }
    bool isOpen() const { return open_; }
    AudioDeviceInfo* selectedDevice() const { return selected_; }
    bool cacheEmpty() const { return cache_.isEmpty(); }
    const QMap<int, bool>& boolPreProcessors() const { return boolValues_; }
    const QMap<int, int>& intPreProcessors() const { return intValues_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    QString defaultMode() const;
    QList<AudioDeviceInfo*> queryAvailableDevices();
    AudioDeviceInfo* getSystemDefaultDevice();
    AudioDeviceInfo* findOrCreateDevice(const QString& name, const QString& uniqueDeviceName);
    bool isDeviceCached(const QString& name, const QString& uniqueDeviceName) const;
    bool isDeviceAttached(AudioDeviceInfo* device);
    bool isSelectedDeviceAttached();

    void selectDevice(AudioDeviceInfo* device);
    bool openSelectedDevice(quint64 handlerId);
    bool closeSelectedDevice(quint64 handlerId);

    void setPreProcessorConfig(BoolPreProcessor key, bool value);
    void setPreProcessorConfig(IntPreProcessor key, int value);
    void applyBoolPreProcessors();
    void applyIntPreProcessors();
    void setVADLevel(float level);
    float getDecibelLastPeriod();

signals:
    void openChanged(bool open);

private:
    bool checkCaptureType() const;
    uint64_t clientHandlerId() const;
    void applyPreProcessor(const char* name, const QString& value);

    int type_;
    QMap<int, bool> boolValues_;
    QMap<int, int> intValues_;
    QList<AudioDeviceInfo*> cache_;
    AudioDeviceInfo* selected_ = nullptr;
    bool open_ = false;
    TS3Client* client_;
    Clock clock_;

    unsigned int (*getDefaultMode_)(char**);
    unsigned int (*getDefaultDevice_)(const char*, char***);
    unsigned int (*getDeviceList_)(const char*, char****);
    unsigned int (*openDevice_)(uint64_t, const char*, const char*);
    unsigned int (*closeDevice_)(uint64_t);
};
