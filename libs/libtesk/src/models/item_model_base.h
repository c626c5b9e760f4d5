#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

template <typename T> class ItemList;

// A list model whose rows are native objects, delivered under one role (257)
// named by the subclass ("user", "room", "chat", "notification"). The display
// role carries the same object: the proxy models sort and filter on it, and
// answering no other role keeps the model honest towards generic item-model
// consumers, which expect e.g. a size under the size-hint role.
class ItemModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int ObjectRole = Qt::UserRole + 1;

    ItemModelBase(QString roleName, QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    // The common `data` of the subclasses: the row's object as a typed pointer,
    // a null pointer for a row past the end (a stale index), nothing for an
    // invalid index or another role.
    template <typename T> QVariant itemData(const ItemList<T>& items, const QModelIndex& index, int role) const
    {
        if (!index.isValid() || (role != ObjectRole && role != Qt::DisplayRole))
            return QVariant();
        return QVariant::fromValue(items.at(index.row()));
    }

private:
    template <typename T> friend class ItemList;

    const int role_ = ObjectRole;
    const QString roleName_;
};
