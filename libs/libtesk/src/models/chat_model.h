#pragma once

#include "models/chat_msg.h"
#include "models/item_list.h"
#include "models/item_model_base.h"
#include "types/chat_msg_info.h"

#include <QList>
#include <QPointer>

#include <ostream>

class UserModel;

// The chat of the current connection, one row per message id in order of
// arrival, at most kMaxMsgs of them weighing at most kMaxBytes (each text cut
// to kMaxChatMsgChars): past either bound the oldest go. Every change of the
// connection state empties it. Lives on the main thread; messages arrive
// queued from the event-stream thread, as many at once as came together.
class ChatModel : public ItemModelBase {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)

public:
    static constexpr int kMaxMsgs = kMaxChatMsgs;
    static constexpr qint64 kMaxBytes = kMaxChatBytes;

    ChatModel(UserModel* userModel, QObject* parent = nullptr);
    ~ChatModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int size() const { return msgs_.size(); }
    // What the messages weigh together (ChatMsg::weight).
    qint64 weight() const { return weight_; }

signals:
    void sizeChanged();

public slots:
    void addChatMsg(ChatMsgInfo chatMsgInfo);
    // The messages in order of arrival, as one insertion of rows (and, past
    // the bound, one removal of the oldest) with one sizeChanged.
    void addChatMsgs(QList<ChatMsgInfo> chatMsgInfos);
    void clearMsgs();

private:
    ChatMsg* makeMsg(ChatMsgInfo info) const;
    // Logs the first drop since the chat was last emptied.
    void noteDropping();

    QPointer<UserModel> userModel_;
    ItemList<ChatMsg> msgs_;
    qint64 weight_ = 0;
    // Whether this chat has dropped messages since it was last emptied: the
    // first drop is logged.
    bool dropping_ = false;
};
