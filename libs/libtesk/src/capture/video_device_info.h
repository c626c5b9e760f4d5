#pragma once

#include <QObject>
#include <QString>

#include <ostream>

// One video source the user can pick: a camera, a screen or the screen region.
// Owned by the device manager; QML only borrows it.
class VideoDeviceInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString uniqueName READ uniqueName CONSTANT)
    Q_PROPERTY(Type type READ type CONSTANT)

public:
    enum Type { Invalid = 0, Camera = 1, Screen = 2, Region = 3, Window = 4 };
    Q_ENUM(Type)

    VideoDeviceInfo(int id, Type type, QString name, QString uniqueName, QObject* parent = nullptr);

    static void registerType();

    int id() const { return id_; }
    void setId(int id);
    Type type() const { return type_; }
    QString name() const { return name_; }
    QString uniqueName() const { return uniqueName_; }

signals:
    void idChanged();

private:
    int id_;
    Type type_;
    QString name_;
    QString uniqueName_;
};

std::ostream& operator<<(std::ostream& os, VideoDeviceInfo::Type type);
std::ostream& operator<<(std::ostream& os, const VideoDeviceInfo* device);
