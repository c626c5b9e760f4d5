/*
 * Filters and sorts the participants of a source model for one view. Each setter ignores an
 * unchanged value, stores a new one and emits its change signal; the constructor ties those
 * signals to invalidate() or invalidateFilter(), which make the base class call filterAcceptsRow()
 * and lessThan() again. Both read participants through the source model's display role and treat a
 * row without one as an error to log. The sort order is the exception: it is kept by the base
 * class and changed through sort().
 */
#include "models/user_proxy_model.h"

#include "flog/flog.h"
#include "models/user.h"
#include "types/meta_types.h"
#include "types/qml_module.h"

#include <QQmlEngine>

UserProxyModel::UserProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &UserProxyModel::sizeChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &UserProxyModel::sizeChanged);
    // A view created over a filled model, or a re-filter, changes the count
    // without any row signal: without these its `size` stays stale.
    connect(this, &QAbstractItemModel::modelReset, this, &UserProxyModel::sizeChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &UserProxyModel::sizeChanged);

    // These settings affect the order of rows, so the whole mapping is rebuilt; the filter
    // settings below only need the rows tested again.
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this, &QSortFilterProxyModel::invalidate);
    connect(this, &UserProxyModel::sortTypeChanged, this, &QSortFilterProxyModel::invalidate);
    connect(this, &UserProxyModel::selfAlwaysOnTopChanged, this, &QSortFilterProxyModel::invalidate);
    connect(this, &UserProxyModel::vipsAlwaysOnTopChanged, this, &QSortFilterProxyModel::invalidate);
    connect(this, &UserProxyModel::filterStringChanged, this, [this] { invalidateFilter(); });
    connect(this, &UserProxyModel::filterFlagsChanged, this, [this] { invalidateFilter(); });
    connect(this, &UserProxyModel::combinedFlagsChanged, this, [this] { invalidateFilter(); });
    connect(this, &UserProxyModel::filterSubroomIdChanged, this, [this] { invalidateFilter(); });
    // Sorting once turns on the base's dynamic sorting.
    sort(0, sortOrder());
}

UserProxyModel::~UserProxyModel() = default;

void UserProxyModel::setSortOrder(Qt::SortOrder order)
{
    if (order == sortOrder())
        return;
    // sort() also stores the order in the base class, where sortOrder() and lessThan() read it, so
    // it has to run before the signal.
    sort(0, order);
    emit sortOrderChanged(order);
}

void UserProxyModel::setSortType(SortType type)
{
    if (type == sortType_)
        return;
    sortType_ = type;
    emit sortTypeChanged(type);
}

void UserProxyModel::setFilterString(const QString& text)
{
    if (text == filterString_)
        return;
    filterString_ = text;
    // Prepared before the signal, because the signal re-runs the filter at once. "Anna  BER"
    // becomes "anna" and "ber"; a text of spaces alone gives no words and so hides nobody.
    filterWords_ = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    emit filterStringChanged(text);
}

void UserProxyModel::setFilterSubroomId(const QString& id)
{
    if (id == filterSubroomId_)
        return;
    filterSubroomId_ = id;
    emit filterSubroomIdChanged(id);
}

void UserProxyModel::setFilterFlags(uint flags)
{
    if (flags == filterFlags_)
        return;
    filterFlags_ = flags;
    emit filterFlagsChanged(flags);
}

void UserProxyModel::setCombinedFlags(bool value)
{
    if (value == combinedFlags_)
        return;
    combinedFlags_ = value;
    emit combinedFlagsChanged(value);
}

void UserProxyModel::setSelfAlwaysOnTop(bool value)
{
    if (value == selfAlwaysOnTop_)
        return;
    selfAlwaysOnTop_ = value;
    emit selfAlwaysOnTopChanged(value);
}

void UserProxyModel::setVipsAlwaysOnTop(bool value)
{
    if (value == vipsAlwaysOnTop_)
        return;
    vipsAlwaysOnTop_ = value;
    emit vipsAlwaysOnTopChanged(value);
}

const User* UserProxyModel::userAt(const QModelIndex& sourceIndex) const
{
    // The index must belong to the source model, not to this proxy.
    auto* object = qvariant_cast<QObject*>(sourceModel()->data(sourceIndex, Qt::DisplayRole));
    if (!object) {
        FLOG_ERROR << "casting user UserModel data to QObject failed" << flog::make_field("obj", *this);
        return nullptr;
    }
    auto* user = qobject_cast<const User*>(object);
    if (!user)
        FLOG_ERROR << "casting QObject to User failed" << flog::make_field("obj", *this);
    return user;
}

// A row has to pass the flag, sub-room and text tests in turn; an empty sub-room id or word list
// switches its test off.
bool UserProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    const User* user = userAt(index);
    if (!user)
        return false;

    // FilterNone is 255 and so contains the VIP, Admin and screen bits too; without this
    // comparison it would act as a request for all three.
    if (filterFlags_ != FilterNone) {
        const bool wantVip = filterFlags_ & VIP;
        const bool wantAdmin = filterFlags_ & Admin;
        const bool wantScreen = filterFlags_ & ScreenDownstreamEnabled;
        // With flags 3 (VIP and Admin), a VIP who is no admin fails here when the flags are
        // combined, but passes the branch below, where one match is enough.
        if (combinedFlags_) {
            if ((wantVip && !user->vip()) || (wantAdmin && !user->admin())
                || (wantScreen && !user->screenMarlixDownstream()))
                return false;
        } else if (!((wantVip && user->vip()) || (wantAdmin && user->admin())
                       || (wantScreen && user->screenMarlixDownstream()))) {
            return false;
        }
    }

    if (!filterSubroomId_.isEmpty() && user->subroomId() != filterSubroomId_)
        return false;

    if (filterWords_.isEmpty())
        return true;
    const QString name = user->name().toLower();
    const QString city = user->city().toLower();
    // Every word must occur in the name or the city, not all in the same one: "anna ber" finds
    // Anna from Berlin, the first word by name and the second by city.
    for (const QString& word : filterWords_) {
        if (!name.contains(word) && !city.contains(word))
            return false;
    }
    return true;
}

bool UserProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Objects first, then participants: the first failure found is the one reported.
    auto* leftObject = qvariant_cast<QObject*>(sourceModel()->data(left, Qt::DisplayRole));
    auto* rightObject = leftObject ? qvariant_cast<QObject*>(sourceModel()->data(right, Qt::DisplayRole)) : nullptr;
    if (!leftObject || !rightObject) {
        FLOG_ERROR << "casting user UserModel data to QObject failed" << flog::make_field("obj", *this);
        // False in both directions makes the two rows count as equal, so a broken row does not
        // upset the sort.
        return false;
    }
    auto* l = qobject_cast<const User*>(leftObject);
    auto* r = l ? qobject_cast<const User*>(rightObject) : nullptr;
    if (!l || !r) {
        FLOG_ERROR << "casting QObject to User failed" << flog::make_field("obj", *this);
        return false;
    }

    // Qt sorts descending by asking lessThan(right, left); answering by the
    // order keeps VIPs and the own participant on top in both directions.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // In descending order a VIP against a non-VIP gives false and the reverse gives true. The VIP
    // then counts as the greater one, and descending order puts the greater one first.
    if (vipsAlwaysOnTop_ && l->vip() != r->vip())
        return l->vip() ? ascending : !ascending;
    // Both are VIPs here, since differing flags were settled above. Returning now keeps the own
    // participant from being lifted above other VIPs.
    if (vipsAlwaysOnTop_ && l->vip())
        return compareByType(l, r);
    if (selfAlwaysOnTop_) {
        if (l->self())
            return ascending;
        if (r->self())
            return !ascending;
    }
    return compareByType(l, r);
}

// A strict comparison by the user's locale: two participants from the same city give false both
// ways, and the name is not used to break the tie. Neither pointer may be null.
bool UserProxyModel::compareByType(const User* left, const User* right) const
{
    if (sortType_ == SortCity)
        return QString::localeAwareCompare(left->city(), right->city()) < 0;
    return QString::localeAwareCompare(left->name(), right->name()) < 0;
}

void UserProxyModel::registerType()
{
    // Has to run before any QML that uses the type is loaded.
    qmlRegisterType<UserProxyModel>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "UserProxyModel");
    qRegisterMetaType<UserProxyModel*>();
    // Signal signatures name the enum unqualified; QML handlers and spies look it up by that name.
    registerMetaTypeOnce<UserProxyModel::SortType>("SortType");
    // Lets the order travel as a QVariant argument of sortOrderChanged, as in queued connections
    // and signal spies.
    qRegisterMetaType<Qt::SortOrder>();
}
