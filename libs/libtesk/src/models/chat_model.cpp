#include "models/chat_model.h"

#include "flog/flog.h"
#include "models/user_model.h"

#include <QHash>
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

ChatMsg* ChatModel::makeMsg(ChatMsgInfo info) const
{
    // The name is taken once: a sender who joins later keeps showing as its id
    // on earlier messages.
    QString name = info.sender;
    QString initials;
    if (const User* sender = userModel_ ? userModel_->getUserById(info.sender) : nullptr) {
        name = sender->name();
        initials = sender->initials();
    }
    return new ChatMsg(std::move(name), std::move(initials), std::move(info));
}

void ChatModel::noteDropping()
{
    if (dropping_)
        return;
    dropping_ = true;
    FLOG_INFO << "chat keeps its newest messages, dropping the oldest" << flog::make_field("obj", *this)
              << flog::make_field("limit", kMaxMsgs);
}

void ChatModel::addChatMsg(ChatMsgInfo chatMsgInfo)
{
    addChatMsgs({ std::move(chatMsgInfo) });
}

void ChatModel::addChatMsgs(QList<ChatMsgInfo> chatMsgInfos)
{
    // Only the newest kMaxMsgs could stay: older ones are never made.
    if (chatMsgInfos.size() > kMaxMsgs) {
        chatMsgInfos.erase(chatMsgInfos.begin(), chatMsgInfos.end() - kMaxMsgs);
        noteDropping();
    }
    QList<QPair<QString, ChatMsg*>> fresh;
    QHash<QString, ChatMsg*> freshById;
    for (ChatMsgInfo& info : chatMsgInfos) {
        const QString id = info.id;
        ChatMsg* msg = makeMsg(std::move(info));
        ChatMsg* existing = msgs_.get(id);
        if (!existing)
            existing = freshById.value(id, nullptr);
        if (existing) {
            FLOG_WARNING << "chat message already exists in ChatModel" << flog::make_field("obj", *this)
                         << flog::make_field("existingMsg", existing) << flog::make_field("newMsg", msg);
            delete msg;
            continue;
        }
        QQmlEngine::setObjectOwnership(msg, QQmlEngine::CppOwnership);
        fresh.append({ id, msg });
        freshById.insert(id, msg);
    }
    if (fresh.isEmpty())
        return;
    // The oldest go first, so the model never holds more than the bound.
    const int excess = msgs_.size() + fresh.size() - kMaxMsgs;
    if (excess > 0) {
        noteDropping();
        for (ChatMsg* old : msgs_.takeFirst(excess))
            old->deleteLater();
    }
    msgs_.addAll(fresh);
    emit sizeChanged();
}

void ChatModel::clearMsgs()
{
    for (ChatMsg* msg : msgs_.takeAll())
        msg->deleteLater();
    dropping_ = false;
    emit sizeChanged();
}
