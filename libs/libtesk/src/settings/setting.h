#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <iosfwd>

// One named, typed value with a default, kept by a DynSettings in an INI file. The value only ever
// holds the variant type that belongs to its SettingType (or a null value of it): values of any
// other type are refused, so readers can rely on value().toX().
//
// Main thread only. Creatable in QML, where only `value` is meant to be bound to.
class Setting : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString key READ key WRITE setKey)
    Q_PROPERTY(SettingType type READ type WRITE setType)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue)
    Q_PROPERTY(bool warnWhenInvalid READ warnWhenInvalid WRITE setWarnWhenInvalid)

public:
    // The numbers are stored nowhere but are part of the QML interface; keep them.
    enum SettingType : qint32 {
        Invalid = 0,
        Bool = 1,
        Int = 2,
        UInt = 3,
        Double = 4,
        Point = 5,
        PointF = 6,
        Size = 7,
        SizeF = 8,
        Rect = 9,
        RectF = 10,
        String = 11,
        StringList = 12,
        List = 13,
    };
    Q_ENUM(SettingType)

    explicit Setting(QObject* parent = nullptr);
    Setting(const QString& key, SettingType type, bool warnWhenInvalid, QObject* parent = nullptr);

    // The variant type id a value of this setting type must have; QMetaType::UnknownType for
    // Invalid and for numbers outside the enumeration.
    static int variantType(SettingType type);

    QString key() const { return key_; }
    SettingType type() const { return type_; }
    QVariant value() const { return value_; }
    QVariant defaultValue() const { return defaultValue_; }
    bool warnWhenInvalid() const { return warnWhenInvalid_; }

    void setKey(const QString& key);
    void setType(SettingType type);
    // Refuses (with a warning, without a signal) a value of another variant type.
    void setValue(const QVariant& value);
    void setDefaultValue(const QVariant& value);
    void setWarnWhenInvalid(bool warn);

    // Back to the default; always emits, so listeners re-apply it even when nothing changed.
    Q_INVOKABLE void reset();

signals:
    void valueChanged(QVariant value);

private:
    QString key_;
    SettingType type_ = Invalid;
    QVariant value_;
    QVariant defaultValue_;
    bool warnWhenInvalid_ = true;
};

// "SettingType[QString]", "SettingType[bool]", … or "SettingType[Invalid]".
std::ostream& operator<<(std::ostream& os, Setting::SettingType type);
std::ostream& operator<<(std::ostream& os, const Setting& setting);
