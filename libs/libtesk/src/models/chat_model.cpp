#include "models/chat_model.h"

#include "flog/flog.h"
#include "models/user_model.h"

#include <QQmlEngine>

ChatModel::ChatModel(UserModel* userModel, QObject* parent)
    : ItemModelBase(QStringLiteral("chat"), parent)
    , userModel_(userModel)
    , msgs_(this)
{
}

ChatModel::~ChatModel()
{
    for (ChatMsg* msg : msgs_.takeAll())
        msg->deleteLater();
}

int ChatModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : msgs_.size();
}

QVariant ChatModel::data(const QModelIndex& index, int role) const
{
    return itemData(msgs_, index, role);
}

void ChatModel::addChatMsg(ChatMsgInfo chatMsgInfo)
{
    // The name is taken once: a sender who joins later keeps showing as its id
    // on earlier messages.
    QString name = chatMsgInfo.sender;
    QString initials;
    if (const User* sender = userModel_ ? userModel_->getUserById(chatMsgInfo.sender) : nullptr) {
        name = sender->name();
        initials = sender->initials();
    }
    const QString id = chatMsgInfo.id;
    auto* msg = new ChatMsg(std::move(name), std::move(initials), std::move(chatMsgInfo));
    if (ChatMsg* existing = msgs_.get(id)) {
        FLOG_WARNING << "chat message already exists in ChatModel" << flog::make_field("obj", *this)
                     << flog::make_field("existingMsg", existing) << flog::make_field("newMsg", msg);
        delete msg;
        return;
    }
    QQmlEngine::setObjectOwnership(msg, QQmlEngine::CppOwnership);
    if (!msgs_.add(id, msg)) {
        delete msg;
        return;
    }
    emit sizeChanged();
}

void ChatModel::clearMsgs()
{
    for (ChatMsg* msg : msgs_.takeAll())
        msg->deleteLater();
    emit sizeChanged();
}
