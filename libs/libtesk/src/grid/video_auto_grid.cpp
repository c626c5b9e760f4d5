#include "grid/video_auto_grid.h"

#include "models/user.h"
#include "models/user_proxy_model.h"
#include "types/qml_module.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

VideoAutoGrid::VideoAutoGrid(QQuickItem* parent)
    : QQuickItem(parent)
{
    connect(this, &QQuickItem::widthChanged, this, &VideoAutoGrid::sizeChanged);
    connect(this, &QQuickItem::heightChanged, this, &VideoAutoGrid::sizeChanged);
    connect(&logic_, &GridLogic::gridChanged, this, &VideoAutoGrid::refreshItems);
    connect(this, &VideoAutoGrid::delegateChanged, this, &VideoAutoGrid::refreshItems);
    connect(this, &VideoAutoGrid::bigVipsChanged, this, &VideoAutoGrid::onItemDataChanged);
    sizeChanged();
}

VideoAutoGrid::~VideoAutoGrid()
{
    deleteAllItems();
}

void VideoAutoGrid::setModel(UserProxyModel* model)
{
    if (model == model_)
        return;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &VideoAutoGrid::rowsAboutToBeRemoved);
        connect(model, &QAbstractItemModel::dataChanged, this, &VideoAutoGrid::onItemDataChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &VideoAutoGrid::onItemDataChanged);
        connect(model, &UserProxyModel::sizeChanged, this, &VideoAutoGrid::onItemDataChanged);
    }
    deleteAllItems();
    emit modelChanged();
}

void VideoAutoGrid::setDelegate(QQmlComponent* delegate)
{
    if (delegate == delegate_)
        return;
    delegate_ = delegate;
    deleteAllItems();
    emit delegateChanged();
}

void VideoAutoGrid::setSpacing(QSize spacing)
{
    if (spacing == logic_.gridSpacing())
        return;
    logic_.setGridSpacing(spacing);
    emit spacingChanged();
}

void VideoAutoGrid::setCenterVertically(bool value)
{
    if (value == logic_.centerVertically())
        return;
    logic_.setCenterVertically(value);
    emit centerVerticallyChanged();
}

void VideoAutoGrid::setBigVips(bool value)
{
    if (value == bigVips_)
        return;
    bigVips_ = value;
    emit bigVipsChanged();
}

QQuickItem* VideoAutoGrid::itemFor(const User* user) const
{
    return items_.value(const_cast<User*>(user), nullptr);
}

void VideoAutoGrid::sizeChanged()
{
    canvas_ = QSize(static_cast<int>(width()), static_cast<int>(height()));
    // Rows not counted yet would be laid out on counts from before them, for
    // a grid that never counted anyone on none at all; the count to come
    // hands the canvas over with them.
    if (model_ && model_->rowCount() > 0 && !countPending_)
        logic_.setCanvasSize(canvas_);
}

void VideoAutoGrid::onItemDataChanged()
{
    // A roster arrives one row at a time, and each new count moves every
    // tile: laid out at each row, a room of n would take n layouts of up to
    // n tiles. What changes within one pass of the event loop is counted and
    // laid out once, after it. Rows that go still take their items with them
    // at once.
    if (countPending_)
        return;
    countPending_ = true;
    QMetaObject::invokeMethod(this, &VideoAutoGrid::countItems, Qt::QueuedConnection);
}

void VideoAutoGrid::countItems()
{
    countPending_ = false;
    if (!model_)
        return;
    const int rows = model_->rowCount();
    // An empty room (before the first participant, after a leave or a room
    // change) is nothing to lay out: its rows' items went with their rows,
    // and the logic, handed no one on a canvas, would only warn of it. So
    // the logic keeps its last counts, and sees a canvas only with someone
    // to place on it.
    if (rows == 0)
        return;
    int vips = 0;
    if (model_->vipsAlwaysOnTop()) {
        for (int row = 0; row < rows; ++row) {
            if (const User* user = userAt(row); user && user->vip())
                ++vips;
        }
    }
    // The view sorts VIPs to the top and the logic lists big tiles first, so
    // row i takes cell i and the VIP rows get the big tiles. The counts go
    // first: a canvas that grew while the room was empty must not be laid
    // out for counts the logic still holds from an empty start.
    logic_.setItems(vips, rows - vips, bigVips_);
    logic_.setCanvasSize(canvas_);
    // Counts as they were before the room emptied refresh nothing, yet the
    // newcomers have no items.
    if (items_.size() < rows)
        refreshItems();
}

User* VideoAutoGrid::userAt(int row) const
{
    return qobject_cast<User*>(qvariant_cast<QObject*>(model_->data(model_->index(row, 0), Qt::DisplayRole)));
}

void VideoAutoGrid::refreshItems()
{
    if (!model_ || !delegate_)
        return;
    if (logic_.cells().isEmpty()) {
        deleteAllItems();
        return;
    }
    // The count is asked again each turn: creating a delegate runs QML, which
    // may change the model under us.
    for (int row = 0; model_ && row < model_->rowCount(); ++row) {
        User* user = userAt(row);
        QQuickItem* item = items_.value(user, nullptr);
        if (!item)
            item = createItem(row, user);
        if (!item)
            continue;
        const GridCell cell = logic_.cell(row);
        item->setX(cell.x);
        item->setY(cell.y);
        item->setWidth(cell.w);
        item->setHeight(cell.h);
    }
}

QQuickItem* VideoAutoGrid::createItem(int row, User* user)
{
    // A component made in C++ has no creation context; the grid's own context
    // belongs to the same engine, as for Qt's own views.
    QQmlContext* parentContext = delegate_->creationContext();
    if (!parentContext)
        parentContext = qmlContext(this);
    if (!parentContext)
        return nullptr;
    auto* context = new QQmlContext(parentContext);
    context->setContextProperty(QStringLiteral("model"),
        QVariantMap { { QStringLiteral("index"), row }, { QStringLiteral("user"), QVariant::fromValue(user) } });
    QObject* object = delegate_->create(context);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        // Nothing holds these yet: left alone they would pile up on every
        // refresh while the delegate stays broken.
        delete object;
        delete context;
        return nullptr;
    }
    context->setParent(item);
    items_.insert(user, item);
    item->setParentItem(this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

void VideoAutoGrid::rowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    if (!model_)
        return;
    for (int row = first; row <= last; ++row) {
        User* user = userAt(row);
        if (QQuickItem* item = items_.take(user))
            deleteItem(item);
    }
}

void VideoAutoGrid::deleteItem(QQuickItem* item)
{
    item->setParentItem(nullptr);
    item->deleteLater();
}

void VideoAutoGrid::deleteAllItems()
{
    const QMap<User*, QQuickItem*> items = std::exchange(items_, {});
    for (QQuickItem* item : items)
        deleteItem(item);
}

void VideoAutoGrid::registerType()
{
    qmlRegisterType<VideoAutoGrid>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoAutoGrid");
}
