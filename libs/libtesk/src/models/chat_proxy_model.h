#pragma once

#include <QSortFilterProxyModel>

class ChatMsg;

// The chat as the messenger shows it: newest message in row 0, and runs of
// messages of one sender within five minutes grouped through the messages'
// `first` and `last` flags. Created by QML over the chat model; lives on the
// main thread.
class ChatProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)

public:
    explicit ChatProxyModel(QObject* parent = nullptr);
    ~ChatProxyModel() override;

    int size() const { return rowCount(); }

    // Whether `newer` continues the run of `older`.
    static bool grouped(const ChatMsg* older, const ChatMsg* newer);

    static void registerType();

signals:
    void sizeChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private slots:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);

private:
    // The message of a proxy row; null outside the rows.
    ChatMsg* msgAt(int row) const;
    ChatMsg* sourceMsg(const QModelIndex& sourceIndex) const;
};
