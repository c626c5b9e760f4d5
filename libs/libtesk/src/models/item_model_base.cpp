/*
 * Exposes the row objects of a list model to views under one subclass-given role name.
 */
#include "models/item_model_base.h"

ItemModelBase::ItemModelBase(QString roleName, QObject* parent)
    : QAbstractListModel(parent)
    , roleName_(std::move(roleName))
{
}

QHash<int, QByteArray> ItemModelBase::roleNames() const
{
    return { { role_, roleName_.toUtf8() } };
}
