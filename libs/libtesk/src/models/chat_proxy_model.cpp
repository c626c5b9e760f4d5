#include "models/chat_proxy_model.h"

#include "flog/flog.h"
#include "models/chat_msg.h"
#include "types/qml_module.h"

#include <QQmlEngine>

namespace {

// Messages of one sender this close (ms) share one name header.
constexpr qint64 kGroupWindowMs = 300000;

qint64 msecs(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

} // namespace

ChatProxyModel::ChatProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &ChatProxyModel::sizeChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ChatProxyModel::sizeChanged);
    // A messenger opened over a filled chat gets its rows by a reset, not by
    // row signals: without these its `size` stays stale.
    connect(this, &QAbstractItemModel::modelReset, this, &ChatProxyModel::sizeChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ChatProxyModel::sizeChanged);
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this, &QSortFilterProxyModel::invalidate);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ChatProxyModel::onRowsInserted);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ChatProxyModel::onRowsAboutToBeRemoved);
    sort(0, Qt::DescendingOrder);
}

ChatProxyModel::~ChatProxyModel() = default;

bool ChatProxyModel::grouped(const ChatMsg* older, const ChatMsg* newer)
{
    if (!older || !newer || older->fromUserId() != newer->fromUserId())
        return false;
    // Signed: a newer row stamped earlier (clock skew between senders) still groups.
    return msecs(newer->timestamp()) - msecs(older->timestamp()) <= kGroupWindowMs;
}

bool ChatProxyModel::filterAcceptsRow(int, const QModelIndex&) const
{
    return true;
}

bool ChatProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const ChatMsg* l = sourceMsg(left);
    if (!l) {
        FLOG_ERROR << "leftChat is not ChatMsg or null" << flog::make_field("obj", *this);
        return false;
    }
    const ChatMsg* r = sourceMsg(right);
    if (!r) {
        FLOG_ERROR << "rightChat is not ChatMsg or null" << flog::make_field("obj", *this);
        return false;
    }
    return l->timestamp() < r->timestamp();
}

ChatMsg* ChatProxyModel::sourceMsg(const QModelIndex& sourceIndex) const
{
    return qobject_cast<ChatMsg*>(qvariant_cast<QObject*>(sourceModel()->data(sourceIndex, Qt::DisplayRole)));
}

ChatMsg* ChatProxyModel::msgAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return qobject_cast<ChatMsg*>(qvariant_cast<QObject*>(data(index(row, 0), Qt::DisplayRole)));
}

// The chat model inserts what arrived together as one block of rows, which
// the sort keeps together when the messages are newer than the shown ones:
// every inserted row is regrouped with its neighbours, each pair once.
void ChatProxyModel::onRowsInserted(const QModelIndex&, int first, int last)
{
    for (int row = first - 1; row <= last; ++row) {
        // Row 0 is the newest: the older message is the one below.
        ChatMsg* newer = msgAt(row);
        ChatMsg* older = msgAt(row + 1);
        const bool joined = grouped(older, newer);
        if (newer)
            newer->setFirst(!joined);
        if (older)
            older->setLast(!joined);
    }
}

void ChatProxyModel::onRowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    ChatMsg* newer = msgAt(first - 1);
    ChatMsg* older = msgAt(last + 1);
    const bool joined = grouped(older, newer);
    if (newer)
        newer->setFirst(!joined);
    if (older)
        older->setLast(!joined);
}

void ChatProxyModel::registerType()
{
    qmlRegisterType<ChatProxyModel>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "ChatProxyModel");
}
