#include "models/chat_msg.h"

#include "models/chat_link_finder.h"
#include "types/shown_text.h"
#include "utils/qt_printers.h"

#include <QStringList>

#include <sstream>

namespace {

void appendEscaped(QString& out, const QStringRef& piece)
{
    for (const QChar c : piece) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\n':
            out += QLatin1String("<br/>");
            break;
        default:
            out += c;
        }
    }
}

bool startsWithWebScheme(const QStringRef& link)
{
    return link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// A mail link has no "//" after its scheme: given the web prefix like a bare
// host, it would open "http://mailto:..." in the browser instead of a mail.
bool isMailLink(const QStringRef& link)
{
    return link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

// Field names are compared without case, as mail programs read them.
bool isKeptMailField(const QStringRef& field)
{
    const QStringRef name = field.left(field.indexOf(QLatin1Char('=')));
    return name.compare(QLatin1String("subject"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("body"), Qt::CaseInsensitive) == 0;
}

// A mail link hands its fields to the user's mail program, and some programs
// attach a local file for "attach=" or copy the mail elsewhere for "bcc=".
// From a chat, a mail link asks for a mail to its address with a subject and
// a text, nothing more: the address as written (up to the end of its host),
// then only the "subject" and "body" fields of the query.
QString mailTarget(const QStringRef& link, int hostLength)
{
    QString target = link.left(hostLength).toString();
    // Neither the port nor the path can hold a '?', and the query no '#'.
    const int query = link.indexOf(QLatin1Char('?'), hostLength);
    if (query < 0)
        return target;
    int end = link.indexOf(QLatin1Char('#'), query);
    if (end < 0)
        end = link.size();
    QStringList kept;
    for (const QStringRef& field : link.mid(query + 1, end - query - 1).split(QLatin1Char('&'))) {
        if (isKeptMailField(field))
            kept << field.toString();
    }
    if (!kept.isEmpty())
        target += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return target;
}

QString prefixed(QLatin1String prefix, const QStringRef& link)
{
    QString target = prefix;
    target += link;
    return target;
}

// What a link opens; a null string keeps it as text.
QString linkTarget(const QStringRef& link, const ChatLinkFinder::Match& match)
{
    if (link.contains(QLatin1String("://")))
        return startsWithWebScheme(link) ? link.toString() : QString();
    switch (match.kind) {
    case ChatLinkFinder::Kind::Scheme:
        if (isMailLink(link))
            return mailTarget(link, match.hostLength);
        return prefixed(QLatin1String("http://"), link);
    case ChatLinkFinder::Kind::Www:
        return prefixed(QLatin1String("http://"), link);
    case ChatLinkFinder::Kind::Address:
        // As a web link, "user@host" would open the host with the user part
        // as a login. It is a mail address, unless something follows the host.
        if (match.hostLength == match.length)
            return prefixed(QLatin1String("mailto:"), link);
        return QString();
    }
    return QString();
}

// What a row costs besides its info and its HTML's characters: the object
// with its private part, the block of its HTML with its header, and the
// chat's entries for the row (a slot in its list, nodes in its indexes by id
// and by row), with what the allocator adds to each block. About 450 bytes
// with glibc and Qt 5.15; a bound with room to spare, as the info's.
constexpr qint64 kRowFixedBytes = 768;

ChatMsgInfo withCutText(ChatMsgInfo info)
{
    info.text = cutChatText(std::move(info.text));
    return info;
}

} // namespace

ChatMsg::ChatMsg(QString fromDisplayName, QString initials, ChatMsgInfo info, QObject* parent)
    : QObject(parent)
    , fromDisplayName_(std::move(fromDisplayName))
    , initials_(std::move(initials))
    , info_(withCutText(std::move(info)))
    , html_(textToHtml(info_.text))
{
    // Built by appending, the HTML has room to grow that it never uses.
    html_.squeeze();
}

qint64 ChatMsg::weight() const
{
    // The names come from the participant or the sender id and share their
    // buffers.
    return info_.weight() + textBytes(html_) + kRowFixedBytes;
}

void ChatMsg::setFirst(bool value)
{
    if (value == first_)
        return;
    first_ = value;
    emit firstChanged();
}

void ChatMsg::setLast(bool value)
{
    if (value == last_)
        return;
    last_ = value;
    emit lastChanged();
}

QString ChatMsg::textToHtml(const QString& received)
{
    const QString text = withoutDirectionControls(received);
    QString html;
    html.reserve(text.size() + text.size() / 8);
    int pos = 0;
    for (const ChatLinkFinder::Match& m : ChatLinkFinder::find(text)) {
        appendEscaped(html, text.midRef(pos, m.start - pos));
        const QStringRef link = text.midRef(m.start, m.length);
        const QString target = linkTarget(link, m);
        if (target.isNull()) {
            appendEscaped(html, link);
        } else {
            // The link can hold no quote, angle bracket or space, so it cannot
            // leave the attribute.
            html += QLatin1String("<a href=\"");
            html += target;
            html += QLatin1String("\">");
            appendEscaped(html, link);
            html += QLatin1String("</a>");
        }
        pos = m.start + m.length;
    }
    appendEscaped(html, text.midRef(pos));
    return html;
}

std::ostream& operator<<(std::ostream& os, const ChatMsg& msg)
{
    return os << "ChatMsg[id=" << msg.id() << ",from=" << msg.fromDisplayName() << ",text=" << msg.text()
              << ",time=" << msg.timestamp().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "]";
}

namespace flog {
field make_field(std::string name, const ChatMsg* msg)
{
    if (!msg)
        return field(std::move(name), "ChatMsg[nullptr]", true);
    std::ostringstream s;
    s << *msg;
    return field(std::move(name), s.str(), true);
}
} // namespace flog
