/*
 * Loads typed settings from INI files at start and writes the changed ones back at the end. The
 * setters of the names and the source, like componentComplete, lead to openAndApply, which opens
 * the storage once enough is known and hands the entries to applyInitialValue. A Setting that
 * arrives later gets its values in add instead, so naming and adding may come in either order. The
 * destructor calls saveSettings while the files are still open, as it has to compare values with
 * their defaults.
 */
#include "settings/dyn_settings.h"

#include "flog/flog.h"
#include "utils/paths.h"

#include <QFileInfo>
#include <QQmlEngine>

#include <ostream>

namespace {

std::unique_ptr<QSettings> openIni(const QString& path)
{
    auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Without a codec Qt reads and writes INI text as Latin-1; hand-edited defaults files are UTF-8.
    // Values are parsed on first access, so setting it here still applies to what was just read.
    ini->setIniCodec("UTF-8");
    return ini;
}

const char* statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return "NoError";
    case QSettings::AccessError:
        return "AccessError";
    case QSettings::FormatError:
        return "FormatError";
    }
    return "unknown";
}

} // namespace

DynSettings::DynSettings(QObject* parent)
    : QObject(parent)
{
}

// Under the File source the first call cannot open anything yet, as initStorage wants both names;
// the second one does. No Settings exist at that point, so those added afterwards get their values
// in add.
DynSettings::DynSettings(const QString& filename, const QString& defaultsFilename, QObject* parent)
    : QObject(parent)
{
    setFilename(filename);
    setDefaultsFilename(defaultsFilename);
}

// Saving comes first because it compares against defaults_ and writes through local_. Settings
// made by addSetting are children and still alive here: QObject deletes children in its own
// destructor, which runs after this body.
DynSettings::~DynSettings()
{
    saveSettings();
    defaults_.reset();
    local_.reset();
}

void DynSettings::setFilename(const QString& filename)
{
    // The storage opens once and initStorage refuses a second time, so a name already in use
    // cannot be exchanged. An empty name leaves the place free for a later one.
    if (!filename_.isEmpty() || filename.isEmpty())
        return;
    filename_ = filename;
    openAndApply();
}

void DynSettings::setDefaultsFilename(const QString& filename)
{
    if (defaultsSource_ == DefaultValue) {
        FLOG_ERROR << "Attempted to set a defaults filename with defaultsLocation set to DefaultValue"
                   << flog::make_field("obj", *this)
                   << flog::make_field("local storage filename", filename_.toStdString());
    }
    if (!defaultsFilename_.isEmpty() || filename.isEmpty())
        return;
    defaultsFilename_ = filename;
    openAndApply();
}

void DynSettings::setDefaultsSource(DefaultsSource source)
{
    if (defaultsSource_ == source)
        return;
    defaultsSource_ = source;
    openAndApply();
}

void DynSettings::classBegin()
{
    qmlCreating_ = true;
}

void DynSettings::componentComplete()
{
    qmlCreating_ = false;
    openAndApply();
}

void DynSettings::openAndApply()
{
    // initStorage returns true just once, when it has opened the storage. Later calls stop here,
    // so values changed in the meantime are not overwritten from disk.
    if (qmlCreating_ || !initStorage())
        return;
    for (const QPointer<Setting>& s : qAsConst(entries_)) {
        if (s)
            applyInitialValue(s);
    }
}

bool DynSettings::isOpen() const
{
    return local_ && (defaultsSource_ == DefaultValue || defaults_);
}

bool DynSettings::initStorage()
{
    if (local_ || defaults_) {
        FLOG_ERROR << "Re-initialization of DynSettings storage is forbidden" << flog::make_field("obj", *this);
        return false;
    }
    if (filename_.isEmpty() || (defaultsSource_ == File && defaultsFilename_.isEmpty()))
        return false;

    const QString localPath = QStringLiteral("%1/%2").arg(utils::appDataPath(QStringLiteral("settings")), filename_);
    local_ = openIni(localPath);
    // A file that does not exist yet gives NoError and no keys, so a first start counts as
    // readable and falls through to the defaults without a warning.
    localReadable_ = local_->status() == QSettings::NoError;
    if (!localReadable_) {
        // A broken file must not keep the client from starting: run on the defaults, and the save
        // at exit replaces the file.
        FLOG_WARNING << "Local settings file unreadable, using the defaults" << flog::make_field("obj", *this)
                     << flog::make_field("filename", localPath.toStdString())
                     << flog::make_field("status", statusText(local_->status()));
    }

    if (defaultsSource_ == File) {
        const QString defaultsPath = QStringLiteral("%1/%2").arg(utils::applicationDir(), defaultsFilename_);
        if (!QFileInfo(defaultsPath).isFile()) {
            FLOG_ERROR << "Default settings file not present" << flog::make_field("obj", *this)
                       << flog::make_field("filename", defaultsPath.toStdString());
        }
        // Opened even when the file is missing: isOpen and saveSettings take a null defaults_ for
        // a storage that never opened, and then the user's changes would not be written.
        defaults_ = openIni(defaultsPath);
        defaultsReadable_ = defaults_->status() == QSettings::NoError;
        if (!defaultsReadable_) {
            FLOG_WARNING << "Default settings file unreadable, using empty defaults" << flog::make_field("obj", *this)
                         << flog::make_field("filename", defaultsPath.toStdString())
                         << flog::make_field("status", statusText(defaults_->status()));
        }
    }
    return true;
}

QVariant DynSettings::converted(Setting* setting, QVariant value)
{
    // INI files give text, so a Double stored as 0.7 arrives as the string "0.7" and leaves as the
    // double 0.7.
    const int type = Setting::variantType(setting->type());
    if (value.userType() == type)
        return value;
    // canConvert tests the two types only; a conversion that fails on the content ("abc" as an
    // int) leaves the null value of the type, which is what we want, silently.
    if (value.canConvert(type)) {
        value.convert(type);
        return value;
    }
    FLOG_WARNING << "Value type from disk or defaultValue is incompatible with Setting"
                 << flog::make_field("obj", *this) << flog::make_field("key", setting->key().toStdString())
                 << flog::make_field("setting type", setting->type())
                 << flog::make_field("default value's type", value.userType());
    // Valid but null, and of the setting's type, so setValue accepts it and readers get 0, false
    // or an empty string.
    return QVariant(QVariant::Type(type));
}

void DynSettings::applyInitialValue(Setting* setting)
{
    // Example with the File source and a Double: default "0.3" and local "0.7" give the default
    // 0.3 and the value 0.7. Without a local entry both become 0.3; with neither, both are a null
    // double that reads as 0.
    const int type = Setting::variantType(setting->type());
    const QString& key = setting->key();

    QVariant def
        = defaultsSource_ == File ? (defaultsReadable_ ? defaults_->value(key) : QVariant()) : setting->defaultValue();
    if (def.isValid()) {
        def = converted(setting, def);
    } else {
        if (setting->warnWhenInvalid()) {
            FLOG_WARNING << "Default value is invalid" << flog::make_field("obj", *this)
                         << flog::make_field("key", key.toStdString())
                         << flog::make_field("Setting type", setting->type());
        }
        def = QVariant(QVariant::Type(type));
    }
    // Under the File source this replaces whatever default the Setting brought along. It is stored
    // converted because reset copies it into the value without a type check.
    setting->setDefaultValue(def);

    QVariant value = localReadable_ ? local_->value(key) : QVariant();
    if (!value.isValid())
        value = def;
    if (!value.isValid()) {
        if (setting->warnWhenInvalid()) {
            FLOG_WARNING << "Invalid local setting found" << flog::make_field("obj", *this)
                         << flog::make_field("key", key.toStdString())
                         << flog::make_field("Setting type", setting->type());
        }
        value = QVariant(QVariant::Type(type));
    } else {
        value = converted(setting, value);
    }
    setting->setValue(value);
}

Setting* DynSettings::setting(const QString& key) const
{
    for (const QPointer<Setting>& s : entries_) {
        if (s && s->key() == key) {
            // A pointer returned to QML would otherwise become the garbage collector's to delete
            // when the Setting has no parent; it belongs to whoever made it.
            QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
            return s;
        }
    }
    return nullptr;
}

void DynSettings::reset()
{
    for (const QPointer<Setting>& s : qAsConst(entries_)) {
        if (s)
            s->reset();
    }
}

void DynSettings::addSetting(const QString& key, Setting::SettingType type, bool warnWhenInvalid)
{
    if (key.isEmpty() || Setting::variantType(type) == QMetaType::UnknownType)
        return;
    add(new Setting(key, type, warnWhenInvalid, this));
}

void DynSettings::add(Setting* setting)
{
    if (!setting)
        return;
    if (setting->key().isEmpty()) {
        FLOG_WARNING << "Attempted to add a Setting without a key" << flog::make_field("obj", *this);
        return;
    }
    if (Setting::variantType(setting->type()) == QMetaType::UnknownType) {
        FLOG_WARNING << "Attempted to add a Setting with invalid type" << flog::make_field("obj", *this)
                     << flog::make_field("key", setting->key().toStdString())
                     << flog::make_field("value", setting->value().toString().toStdString());
        return;
    }
    // On an open storage nothing else would load this Setting, since openAndApply has already run.
    // Before that, and while QML is still creating the set, it is just kept for openAndApply.
    if (isOpen() && !qmlCreating_)
        applyInitialValue(setting);
    entries_.append(setting);
}

Setting* DynSettings::at(int index) const
{
    return index >= 0 && index < entries_.size() ? entries_.at(index).data() : nullptr;
}

void DynSettings::clear()
{
    // The list is emptied before the deletes, working from a copy, so code that runs on a
    // Setting's destruction finds no half-deleted entries. A Setting that was added twice is
    // deleted once, as its other QPointer turns null.
    const QList<QPointer<Setting>> entries = entries_;
    entries_.clear();
    for (const QPointer<Setting>& s : entries)
        delete s.data();
}

QQmlListProperty<Setting> DynSettings::settings()
{
    // Appending goes through add, so Settings declared in QML meet the same checks as those added
    // from C++.
    return QQmlListProperty<Setting>(
        this, nullptr,
        [](QQmlListProperty<Setting>* list, Setting* s) { static_cast<DynSettings*>(list->object)->add(s); },
        [](QQmlListProperty<Setting>* list) { return static_cast<DynSettings*>(list->object)->count(); },
        [](QQmlListProperty<Setting>* list, int index) { return static_cast<DynSettings*>(list->object)->at(index); },
        [](QQmlListProperty<Setting>* list) { static_cast<DynSettings*>(list->object)->clear(); });
}

void DynSettings::saveSettings()
{
    if (filename_.isEmpty()) {
        FLOG_WARNING << "DynSetting will not be saved. No filename provided" << flog::make_field("obj", *this);
        return;
    }
    if (!local_ || (defaultsSource_ == File && !defaults_))
        return;

    local_->clear();
    for (const QPointer<Setting>& s : qAsConst(entries_)) {
        if (!s || s->key().isEmpty() || Setting::variantType(s->type()) == QMetaType::UnknownType
            || !s->value().isValid())
            continue;
        // The raw defaults value, unconverted: QVariant equality converts our value to its type, so
        // a bool false equals the text "false" of the file.
        const QVariant def = defaultsSource_ == DefaultValue
            ? s->defaultValue()
            : (defaultsReadable_ ? defaults_->value(s->key()) : QVariant());
        // With the default text "true", a value of true turns into "true" and is skipped, while
        // false turns into "false" and is written. def has to stay on the left, because the right
        // operand is the one converted.
        if (!(def == s->value()))
            local_->setValue(s->key(), s->value());
    }
    // Written out here rather than by the QSettings destructor, so that a failure shows in the
    // status and can be logged.
    local_->sync();
    const QSettings::Status status = local_->status();
    if (status != QSettings::NoError) {
        FLOG_ERROR << (status == QSettings::AccessError ? "Access error" : "Format error") << " in QSettings file"
                   << flog::make_field("filename", local_->fileName().toStdString());
    }
}

std::ostream& operator<<(std::ostream& os, DynSettings::DefaultsSource source)
{
    return os << (source == DynSettings::DefaultValue ? "DefaultValue" : "File");
}

std::ostream& operator<<(std::ostream& os, const DynSettings& settings)
{
    return os << "DynSettings[filename=" << settings.filename().toStdString()
              << ",defaultsFilename=" << settings.defaultsFilename().toStdString()
              << ",defaultsSource=" << settings.defaultsSource() << "]";
}
