#pragma once

#include <QList>
#include <QSortFilterProxyModel>

class VideoDeviceInfo;

// The video devices of some types only, in the device list's order: the
// interface keeps one for the cameras and one for the screen region. Created
// by QML over the device manager; main thread.
class VideoDeviceFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QList<int> allowedTypes READ allowedTypes WRITE setAllowedTypes NOTIFY allowedTypesChanged)
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)

public:
    explicit VideoDeviceFilterProxyModel(QObject* parent = nullptr);
    ~VideoDeviceFilterProxyModel() override;
    static void registerType();

    int size() const { return rowCount(); }
    Q_INVOKABLE VideoDeviceInfo* getFirstAvailable() const;

signals:
    void allowedTypesChanged(QList<int> allowedTypes);
    void sizeChanged();

public slots:
    QList<int> allowedTypes() const { return allowedTypes_; }
    void setAllowedTypes(QList<int> allowedTypes);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QList<int> allowedTypes_;
};
