#pragma once

#include "grid/grid_logic.h"

#include <QMap>
#include <QPointer>
#include <QQuickItem>
#include <QSize>

class QQmlComponent;
class User;
class UserProxyModel;

// Shows one delegate item per row of a participant view and places it on the
// row's tile of the automatic grid. Items are kept per participant across
// refreshes, so a tile keeps its video while the grid moves around it. Rows
// that join or change are counted and laid out once a pass of the event loop.
// Created by QML; lives on the main thread.
class VideoAutoGrid : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(UserProxyModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(QSize spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(bool centerVertically READ centerVertically WRITE setCenterVertically NOTIFY centerVerticallyChanged)
    Q_PROPERTY(bool bigVips READ bigVips WRITE setBigVips NOTIFY bigVipsChanged)

public:
    explicit VideoAutoGrid(QQuickItem* parent = nullptr);
    ~VideoAutoGrid() override;

    UserProxyModel* model() const { return model_; }
    QQmlComponent* delegate() const { return delegate_; }
    QSize spacing() const { return logic_.gridSpacing(); }
    bool centerVertically() const { return logic_.centerVertically(); }
    bool bigVips() const { return bigVips_; }

    void setModel(UserProxyModel* model);
    void setDelegate(QQmlComponent* delegate);
    void setSpacing(QSize spacing);
    void setCenterVertically(bool value);
    void setBigVips(bool value);

    // The delegate item shown for a participant, or null.
    QQuickItem* itemFor(const User* user) const;

    static void registerType();

signals:
    void modelChanged();
    void delegateChanged();
    void spacingChanged();
    void centerVerticallyChanged();
    void bigVipsChanged();

private slots:
    void refreshItems();
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sizeChanged();
    void onItemDataChanged();
    void countItems();

private:
    User* userAt(int row) const;
    QQuickItem* createItem(int row, User* user);
    void deleteItem(QQuickItem* item);
    void deleteAllItems();

    QPointer<UserProxyModel> model_;
    QPointer<QQmlComponent> delegate_;
    QMap<User*, QQuickItem*> items_;
    GridLogic logic_;
    bool bigVips_ = true;
    // The item's size in whole pixels, handed to the logic while the room
    // holds someone.
    QSize canvas_;
    bool countPending_ = false;
};
