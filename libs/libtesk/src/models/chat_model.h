#pragma once

#include "models/chat_msg.h"
#include "models/item_list.h"
#include "models/item_model_base.h"
#include "types/chat_msg_info.h"

#include <QPointer>

#include <ostream>

class UserModel;

// The chat of the current connection, one row per message id in order of
// arrival. Every change of the connection state empties it. Lives on the main
// thread; messages arrive queued from the event-stream thread.
class ChatModel : public ItemModelBase {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)

public:
    ChatModel(UserModel* userModel, QObject* parent = nullptr);
    ~ChatModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int size() const { return msgs_.size(); }

signals:
    void sizeChanged();

public slots:
    void addChatMsg(ChatMsgInfo chatMsgInfo);
    void clearMsgs();

private:
    QPointer<UserModel> userModel_;
    ItemList<ChatMsg> msgs_;
};
