/*
 * Holds chat messages as list rows, bounded by both a number and a total weight, with the oldest
 * dropped first. New messages pass through addChatMsgs, which cuts their text, builds the ChatMsg
 * objects, skips known ids and makes room before adding the rest as one block. weight_ is the
 * running sum over the rows and has to change together with them.
 */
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

// An unknown sender, or no user model, leaves the id as the name and the initials empty. The
// caller owns the result.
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

// Logs once when dropping starts; clearMsgs rearms it.
void ChatModel::noteDropping()
{
    if (dropping_)
        return;
    dropping_ = true;
    FLOG_INFO << "chat keeps its newest messages, dropping the oldest" << flog::make_field("obj", *this)
              << flog::make_field("limit", kMaxMsgs) << flog::make_field("maxBytes", kMaxBytes);
}

void ChatModel::addChatMsg(ChatMsgInfo chatMsgInfo)
{
    addChatMsgs({ std::move(chatMsgInfo) });
}

void ChatModel::addChatMsgs(QList<ChatMsgInfo> chatMsgInfos)
{
    qint64 incomingWeight = 0;
    for (ChatMsgInfo& info : chatMsgInfos) {
        info.text = cutChatText(std::move(info.text));
        incomingWeight += info.weight();
    }
    // Messages that could not stay even without their HTML are never made.
    const int hopeless
        = chatMsgsBeyondBound(chatMsgInfos.size(), incomingWeight, [&](int i) { return chatMsgInfos.at(i).weight(); });
    if (hopeless > 0) {
        chatMsgInfos.erase(chatMsgInfos.begin(), chatMsgInfos.begin() + hopeless);
        noteDropping();
    }
    QList<QPair<QString, ChatMsg*>> fresh;
    QHash<QString, ChatMsg*> freshById;
    qint64 freshWeight = 0;
    for (ChatMsgInfo& info : chatMsgInfos) {
        // Copied first, because makeMsg takes info over.
        const QString id = info.id;
        ChatMsg* msg = makeMsg(std::move(info));
        ChatMsg* existing = msgs_.get(id);
        // Catches an id repeated within this batch, which msgs_ does not hold yet; the first one
        // wins.
        if (!existing)
            existing = freshById.value(id, nullptr);
        if (existing) {
            FLOG_WARNING << "chat message already exists in ChatModel" << flog::make_field("obj", *this)
                         << flog::make_field("existingMsg", existing) << flog::make_field("newMsg", msg);
            delete msg;
            continue;
        }
        // The messages are made without a parent, so QML could otherwise garbage-collect one that
        // the model still holds.
        QQmlEngine::setObjectOwnership(msg, QQmlEngine::CppOwnership);
        fresh.append({ id, msg });
        freshById.insert(id, msg);
        freshWeight += msg->weight();
    }
    if (fresh.isEmpty())
        return;
    // The oldest go first, so the model never holds more than its bounds:
    // rows as one block, and new messages that the newer ones push out at
    // once are never shown.
    const int held = msgs_.size();
    // Indexes run over the held rows, then the fresh messages. With 3 held, 2 fresh and an excess
    // of 4, the rows go and the loop below runs once, for index 3, deleting the first fresh one.
    const int excess = chatMsgsBeyondBound(held + fresh.size(), weight_ + freshWeight,
        [&](int i) { return i < held ? msgs_.at(i)->weight() : fresh.at(i - held).second->weight(); });
    if (excess > 0) {
        noteDropping();
        for (ChatMsg* old : msgs_.takeFirst(excess)) {
            weight_ -= old->weight();
            // Deferred, since a view may still be using the object; a fresh message was never
            // shown and is deleted at once.
            old->deleteLater();
        }
        for (int i = held; i < excess; ++i)
            delete fresh.takeFirst().second;
    }
    // Adds up the survivors only; freshWeight may include messages just deleted.
    for (const auto& item : fresh)
        weight_ += item.second->weight();
    msgs_.addAll(fresh);
    emit sizeChanged();
}

void ChatModel::clearMsgs()
{
    for (ChatMsg* msg : msgs_.takeAll())
        msg->deleteLater();
    weight_ = 0;
    dropping_ = false;
    emit sizeChanged();
}
