#pragma once

#include <QObject>
#include <QString>

// Where notifications come from, declared in QML. Its messages live as long
// as it does.
class NotificationContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool display READ display WRITE setDisplay NOTIFY displayChanged)

public:
    explicit NotificationContext(QObject* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    // Whether the context's messages are shown prominently.
    bool display() const { return display_; }
    void setDisplay(bool display);

    static void registerType();

signals:
    void nameChanged();
    void displayChanged();

private:
    QString name_;
    bool display_ = true;
};
