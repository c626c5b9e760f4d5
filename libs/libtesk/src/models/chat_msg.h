#pragma once

#include "flog/field.h"
#include "types/chat_msg_info.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <ostream>

// One chat message as the messenger shows it: the sender's name and initials
// as they were when the message arrived, and the text as HTML with clickable
// links. A text longer than kMaxChatMsgChars is kept cut (see cutChatText),
// and so shown. No QObject parent; the chat model owns it and releases it
// with deleteLater.
class ChatMsg : public QObject {
    Q_OBJECT
    Q_PROPERTY(int messageType READ messageType CONSTANT)
    Q_PROPERTY(int contentType READ contentType CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString fromUserId READ fromUserId CONSTANT)
    Q_PROPERTY(QDateTime timestamp READ timestamp CONSTANT)
    Q_PROPERTY(QString html READ html CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString fromDisplayName READ fromDisplayName CONSTANT)
    Q_PROPERTY(QString initials READ initials CONSTANT)
    Q_PROPERTY(bool first READ first NOTIFY firstChanged)
    Q_PROPERTY(bool last READ last NOTIFY lastChanged)

public:
    ChatMsg(QString fromDisplayName, QString initials, ChatMsgInfo info, QObject* parent = nullptr);

    // The messenger's default message kind and plain-text content.
    int messageType() const { return 0; }
    int contentType() const { return 0; }
    QString id() const { return info_.id; }
    QString fromUserId() const { return info_.sender; }
    QDateTime timestamp() const { return info_.timestamp; }
    QString html() const { return html_; }
    QString text() const { return info_.text; }
    QString fromDisplayName() const { return fromDisplayName_; }
    QString initials() const { return initials_; }
    const ChatMsgInfo& info() const { return info_; }
    // What the message weighs against kMaxChatBytes: its info's, its HTML's
    // and the object's own bytes.
    qint64 weight() const;

    // Set by the chat proxy: whether this message opens or closes a run of
    // messages of one sender.
    bool first() const { return first_; }
    bool last() const { return last_; }
    void setFirst(bool value);
    void setLast(bool value);

    // The text HTML-escaped, line feeds as <br/>, links as anchors, without
    // its direction controls (which would show "evil.exe" as "exe.live", as
    // they would in a name). Web links open as written ("www." ones with
    // "http://" before them); a bare "user@host" is a mail link; a mail link
    // keeps its address, subject and body only. The messenger hands an
    // activated link to the system, so a participant's file:// or smb:// link
    // must not be one click away from being opened: such matches stay text.
    static QString textToHtml(const QString& text);

signals:
    void firstChanged();
    void lastChanged();

private:
    QString fromDisplayName_;
    QString initials_;
    ChatMsgInfo info_;
    QString html_;
    bool first_ = true;
    bool last_ = true;
};

// ChatMsg[id=<id>,from=<name>,text=<text>,time=<yyyy-MM-dd HH:mm:ss>]
std::ostream& operator<<(std::ostream& os, const ChatMsg& msg);

namespace flog {
// Message fields print "ChatMsg[nullptr]" for a null message.
field make_field(std::string name, const ChatMsg* msg);
inline field make_field(std::string name, ChatMsg* msg)
{
    return make_field(std::move(name), static_cast<const ChatMsg*>(msg));
}
} // namespace flog
