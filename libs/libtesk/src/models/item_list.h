#pragma once

#include "models/item_model_base.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The rows of an ItemModelBase: objects in order of arrival, and the same
// objects by id. Every change is bracketed by the owning model's row
// notifications, so the containers and the views never disagree. The row of
// an object is looked up, not searched: participants ask for theirs on every
// update, which would otherwise cost more the larger the room.
template <typename T> class ItemList {
public:
    explicit ItemList(ItemModelBase* model)
        : model_(model)
    {
    }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // Appends the object as the last row; false, with nothing changed, when the id is taken.
    bool add(const QString& id, T* object)
    {
        if (map_.contains(id))
            return false;
        const int row = list_.size();
        model_->beginInsertRows(QModelIndex(), row, row);
        list_.append(object);
        map_.insert(id, object);
        rows_.insert(object, row);
        model_->endInsertRows();
        return true;
    }

    // Appends the objects, in order, as new last rows under one insertion
    // notification. The ids must be new and differ from one another.
    void addAll(const QList<QPair<QString, T*>>& items)
    {
        if (items.isEmpty())
            return;
        const int first = list_.size();
        model_->beginInsertRows(QModelIndex(), first, first + items.size() - 1);
        for (const auto& item : items) {
            Q_ASSERT(!map_.contains(item.first));
            rows_.insert(item.second, list_.size());
            list_.append(item.second);
            map_.insert(item.first, item.second);
        }
        model_->endInsertRows();
    }

    // The first `count` objects (fewer when there are fewer rows), in row
    // order, under one removal notification.
    QList<T*> takeFirst(int count)
    {
        count = qMin(count, list_.size());
        if (count <= 0)
            return {};
        model_->beginRemoveRows(QModelIndex(), 0, count - 1);
        const QList<T*> taken = list_.mid(0, count);
        list_.erase(list_.begin(), list_.begin() + count);
        for (auto it = map_.begin(); it != map_.end();) {
            if (rows_.value(it.value(), count) < count)
                it = map_.erase(it);
            else
                ++it;
        }
        rows_.clear();
        for (int i = 0; i < list_.size(); ++i)
            rows_.insert(list_.at(i), i);
        model_->endRemoveRows();
        return taken;
    }

    // The removed object, or null when the id is unknown.
    T* remove(const QString& id)
    {
        T* object = map_.value(id, nullptr);
        if (!object)
            return nullptr;
        const int row = rows_.value(object, -1);
        if (row < 0)
            return nullptr;
        model_->beginRemoveRows(QModelIndex(), row, row);
        list_.removeAt(row);
        map_.remove(id);
        rows_.remove(object);
        for (int i = row; i < list_.size(); ++i)
            rows_[list_.at(i)] = i;
        model_->endRemoveRows();
        return object;
    }

    // Every object in id order; one removal notification over all rows.
    QList<T*> takeAll()
    {
        if (list_.isEmpty())
            return {};
        const QList<T*> objects = map_.values();
        model_->beginRemoveRows(QModelIndex(), 0, list_.size() - 1);
        list_.clear();
        map_.clear();
        rows_.clear();
        model_->endRemoveRows();
        return objects;
    }

    int rowOf(const QString& id) const { return rowOf(map_.value(id, nullptr)); }
    // -1 for an object that is not a row.
    int rowOf(const T* object) const { return object ? rows_.value(object, -1) : -1; }

    QList<QString> ids() const { return map_.keys(); }
    T* get(const QString& id) const { return map_.value(id, nullptr); }
    bool contains(const QString& id) const { return map_.contains(id); }
    // Null for a row past the end.
    T* at(int row) const { return row >= 0 && row < list_.size() ? list_.at(row) : nullptr; }
    int size() const { return list_.size(); }
    bool isEmpty() const { return list_.isEmpty(); }
    const QList<T*>& list() const { return list_; }
    const QMap<QString, T*>& map() const { return map_; }

private:
    QList<T*> list_;
    QMap<QString, T*> map_;
    QHash<const T*, int> rows_;
    ItemModelBase* model_;
};
