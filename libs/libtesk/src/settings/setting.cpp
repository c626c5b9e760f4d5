/*
 * Holds one value under a declared variant type and tells listeners when it changes. variantType
 * maps a SettingType to the Qt type id that setValue demands; reset goes round that check and
 * relies on the default having the right type, which DynSettings sees to when it applies the
 * initial values. The type therefore has to be set before the value.
 */
#include "settings/setting.h"

#include "flog/flog.h"

#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <ostream>

Setting::Setting(QObject* parent)
    : QObject(parent)
{
}

Setting::Setting(const QString& key, SettingType type, bool warnWhenInvalid, QObject* parent)
    : QObject(parent)
    , key_(key)
    , type_(type)
    , warnWhenInvalid_(warnWhenInvalid)
{
}

int Setting::variantType(SettingType type)
{
    switch (type) {
    case Bool:
        return QMetaType::Bool;
    case Int:
        return QMetaType::Int;
    case UInt:
        return QMetaType::UInt;
    case Double:
        return QMetaType::Double;
    case Point:
        return QMetaType::QPoint;
    case PointF:
        return QMetaType::QPointF;
    case Size:
        return QMetaType::QSize;
    case SizeF:
        return QMetaType::QSizeF;
    case Rect:
        return QMetaType::QRect;
    case RectF:
        return QMetaType::QRectF;
    case String:
        return QMetaType::QString;
    case StringList:
        return QMetaType::QStringList;
    case List:
        return QMetaType::QVariantList;
    case Invalid:
        break;
    }
    // Reached by Invalid and by numbers outside the enumeration. The switch has no default label,
    // so the compiler can warn when a new type is left out.
    return QMetaType::UnknownType;
}

void Setting::setKey(const QString& key)
{
    if (key_ != key)
        key_ = key;
}

void Setting::setType(SettingType type)
{
    // Value and default keep their old variant type; the new one counts from the next setValue on.
    if (type_ != type)
        type_ = type;
}

void Setting::setDefaultValue(const QVariant& value)
{
    // Variant equality alone would keep an int 0 in place of a double 0.0; reset() copies the
    // default into the value, which must keep the setting's type.
    if (defaultValue_.userType() != value.userType() || defaultValue_ != value)
        defaultValue_ = value;
}

void Setting::setWarnWhenInvalid(bool warn)
{
    if (warnWhenInvalid_ != warn)
        warnWhenInvalid_ = warn;
}

void Setting::setValue(const QVariant& value)
{
    // Variant equality converts between types, so a numerically equal value of another type
    // counts as unchanged and is not refused.
    if (value == value_)
        return;
    // An invalid variant has the type id UnknownType, so a setting with a real type refuses it; a
    // null variant of the right type passes.
    if (value.userType() != variantType(type_)) {
        FLOG_WARNING << "Attempted to set a Setting value with wrong type" << flog::make_field("obj", *this)
                     << flog::make_field("key", key_.toStdString()) << flog::make_field("Setting type", type_)
                     << flog::make_field("passed value type", value.typeName() ? value.typeName() : "nullptr");
        return;
    }
    value_ = value;
    if (warnWhenInvalid_ && !value_.isValid()) {
        FLOG_WARNING << "Setting got an invalid value" << flog::make_field("obj", *this)
                     << flog::make_field("key", key_.toStdString()) << flog::make_field("Setting type", type_);
    }
    emit valueChanged(value_);
}

void Setting::reset()
{
    // Assigned directly, since setValue would return early on an equal value and emit nothing.
    value_ = defaultValue_;
    emit valueChanged(value_);
}

std::ostream& operator<<(std::ostream& os, Setting::SettingType type)
{
    const int id = Setting::variantType(type);
    return os << "SettingType[" << (id == QMetaType::UnknownType ? "Invalid" : QMetaType::typeName(id)) << "]";
}

std::ostream& operator<<(std::ostream& os, const Setting& setting)
{
    return os << "Setting[key=" << setting.key().toStdString() << ",type=" << setting.type() << "]";
}
