/*
 * Hands the build values from the utils functions to QML, converting each from UTF-8 to a QString
 * on every read.
 */
#include "utils/app_info.h"

#include "utils/build_info.h"

AppInfo::AppInfo(QObject* parent)
    : QObject(parent)
{
}

QString AppInfo::version() const
{
    return QString::fromStdString(utils::version());
}

QString AppInfo::environment() const
{
    return QString::fromStdString(utils::environment());
}

QString AppInfo::gitDescribe() const
{
    return QString::fromStdString(utils::gitDescribe());
}
