/*
 * Declares a proxy whose settings are bindable from QML and whose rows follow them. Changing a
 * setting emits its signal, and the implementation connects that signal to the re-filter or
 * re-sort, so a setter that skipped the signal would leave the view as it was. Several instances
 * can share one source model, as the settings belong to the proxy alone.
 */
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

class User;

// A sorted and filtered view of the participant model: the video grid, the
// participant list and the screen-share receiver each create one. Lives on
// the main thread.
class UserProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder)
    Q_PROPERTY(SortType sortType READ sortType WRITE setSortType NOTIFY sortTypeChanged)
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString NOTIFY filterStringChanged)
    Q_PROPERTY(QString filterSubroomId READ filterSubroomId WRITE setFilterSubroomId NOTIFY filterSubroomIdChanged)
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
    Q_PROPERTY(uint filterFlags READ filterFlags WRITE setFilterFlags NOTIFY filterFlagsChanged)
    Q_PROPERTY(bool combinedFlags READ combinedFlags WRITE setCombinedFlags NOTIFY combinedFlagsChanged)
    Q_PROPERTY(bool selfAlwaysOnTop READ selfAlwaysOnTop WRITE setSelfAlwaysOnTop NOTIFY selfAlwaysOnTopChanged)
    Q_PROPERTY(bool vipsAlwaysOnTop READ vipsAlwaysOnTop WRITE setVipsAlwaysOnTop NOTIFY vipsAlwaysOnTopChanged)

public:
    enum SortType { SortName = 0, SortCity = 1 };
    // Makes the values usable by name from QML.
    Q_ENUM(SortType)
    enum FilterFlags { VIP = 1, Admin = 2, ScreenDownstreamEnabled = 4, FilterNone = 255 };
    // VIP, Admin and ScreenDownstreamEnabled are single bits that can be added up, such as 5 for
    // VIP and screen; FilterNone is compared as a whole value.
    Q_ENUM(FilterFlags)

    explicit UserProxyModel(QObject* parent = nullptr);
    ~UserProxyModel() override;

    SortType sortType() const { return sortType_; }
    QString filterString() const { return filterString_; }
    QString filterSubroomId() const { return filterSubroomId_; }
    QStringList filterWords() const { return filterWords_; }
    // Counts the rows left after filtering, not those of the source model.
    int size() const { return rowCount(); }
    uint filterFlags() const { return filterFlags_; }
    bool combinedFlags() const { return combinedFlags_; }
    bool selfAlwaysOnTop() const { return selfAlwaysOnTop_; }
    bool vipsAlwaysOnTop() const { return vipsAlwaysOnTop_; }

    // Has no member of its own to set: the base class holds the current order.
    void setSortOrder(Qt::SortOrder order);
    void setSortType(SortType type);
    void setFilterString(const QString& text);
    void setFilterSubroomId(const QString& id);
    void setFilterFlags(uint flags);
    void setCombinedFlags(bool value);
    void setSelfAlwaysOnTop(bool value);
    void setVipsAlwaysOnTop(bool value);

    static void registerType();

signals:
    void sortOrderChanged(Qt::SortOrder sortOrder);
    void sortTypeChanged(SortType type);
    void filterStringChanged(QString filterString);
    void filterSubroomIdChanged(QString filterSubroomId);
    void filterFlagsChanged(uint filterFlags);
    void combinedFlagsChanged(bool combinedFlags);
    void sizeChanged();
    void selfAlwaysOnTopChanged(bool selfAlwaysOnTop);
    void vipsAlwaysOnTopChanged(bool vipsAlwaysOnTop);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Both indexes are source indexes. The answer depends on the sort order, so that pinned
    // participants stay on top either way.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The participant of a source row, or null after an error record.
    const User* userAt(const QModelIndex& sourceIndex) const;
    // Compares by sortType_ alone, without regard to VIP or self.
    bool compareByType(const User* left, const User* right) const;

    SortType sortType_ = SortName;
    QString filterString_;
    QString filterSubroomId_;
    // Lower-case words of filterString_, split once in setFilterString() so that the filter need
    // not split the text for every row.
    QStringList filterWords_;
    uint filterFlags_ = FilterNone;
    bool selfAlwaysOnTop_ = false;
    // Takes precedence over selfAlwaysOnTop_: the own participant comes after the VIPs unless it
    // is one.
    bool vipsAlwaysOnTop_ = true;
    // True demands every flag in filterFlags_, false just one of them; without effect while
    // filterFlags_ is FilterNone.
    bool combinedFlags_ = false;
};
