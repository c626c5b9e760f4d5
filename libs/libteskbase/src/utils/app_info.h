#pragma once

#include <QObject>
#include <QString>

// The build information for QML ("appInfo"): constant, created by the
// application object only.
class AppInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString environment READ environment CONSTANT)
    Q_PROPERTY(QString gitDescribe READ gitDescribe CONSTANT)

public:
    explicit AppInfo(QObject* parent = nullptr);

    QString version() const;
    QString environment() const;
    QString gitDescribe() const;
};
