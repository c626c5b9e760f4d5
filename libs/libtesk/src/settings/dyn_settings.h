#pragma once

#include "settings/setting.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QSettings>

#include <iosfwd>
#include <memory>

// A set of Settings bound to one local INI file ("<app data>/settings/<filename>"), with defaults
// from an INI file beside the program or from each Setting's own default value.
//
// Values are read once, when the storage opens (as soon as the names and the source allow it) or
// when a Setting is added to an open set, and written once, by the destructor: only values that
// differ from their default, into an emptied file, so a value set back to its default disappears
// from the file. Keys that no Setting claims are dropped at that save.
//
// Nothing here throws: unreadable files, missing defaults and unconvertible values fall back to
// the default or to the null value of the type, with a log record.
//
// QML may assign the names, the source and the Settings in any order: every setter opens the
// storage when it can and then applies the stored values to the Settings already present. A set
// that QML creates waits for componentComplete: QML sets literals at once but evaluates bindings
// (a default naming an enum value) only after every object of the file exists, so a Setting
// applied on arrival would still lack such a default.
//
// Main thread only. The Settings are not owned (those of addSetting are children).
class DynSettings : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(DefaultsSource defaultsSource READ defaultsSource WRITE setDefaultsSource)
    Q_PROPERTY(QString filename READ filename WRITE setFilename)
    Q_PROPERTY(QString defaultsFilename READ defaultsFilename WRITE setDefaultsFilename)
    Q_PROPERTY(QQmlListProperty<Setting> settings READ settings)
    Q_CLASSINFO("DefaultProperty", "settings")

public:
    enum DefaultsSource : qint32 { File = 0, DefaultValue = 1 };
    Q_ENUM(DefaultsSource)

    explicit DynSettings(QObject* parent = nullptr);
    DynSettings(const QString& filename, const QString& defaultsFilename, QObject* parent = nullptr);
    ~DynSettings() override;

    DefaultsSource defaultsSource() const { return defaultsSource_; }
    QString filename() const { return filename_; }
    QString defaultsFilename() const { return defaultsFilename_; }
    // Each name can be set once; a later or empty name is ignored.
    void setFilename(const QString& filename);
    void setDefaultsFilename(const QString& filename);
    void setDefaultsSource(DefaultsSource source);

    // The first Setting with exactly this key, or null.
    Q_INVOKABLE Setting* setting(const QString& key) const;
    // Every Setting back to its default, in order; each emits valueChanged.
    Q_INVOKABLE void reset();

    void addSetting(const QString& key, Setting::SettingType type, bool warnWhenInvalid);
    void add(Setting* setting);

    QQmlListProperty<Setting> settings();
    int count() const { return entries_.size(); }
    Setting* at(int index) const;
    // Deletes the Settings, also those made elsewhere.
    void clear();

    void classBegin() override;
    void componentComplete() override;

private:
    bool isOpen() const;
    bool initStorage();
    void openAndApply();
    void applyInitialValue(Setting* setting);
    QVariant converted(Setting* setting, QVariant value);
    void saveSettings();

    QString filename_;
    QString defaultsFilename_;
    std::unique_ptr<QSettings> local_;
    std::unique_ptr<QSettings> defaults_;
    // A file that could not be read or parsed lends no values; see initStorage.
    bool localReadable_ = false;
    bool defaultsReadable_ = false;
    DefaultsSource defaultsSource_ = File;
    bool qmlCreating_ = false;
    // Guarded: a Setting made elsewhere may die before the set and must not be saved then.
    QList<QPointer<Setting>> entries_;
};

std::ostream& operator<<(std::ostream& os, DynSettings::DefaultsSource source);
std::ostream& operator<<(std::ostream& os, const DynSettings& settings);
