#include "models/chat_msg.h"

#include "models/chat_link_finder.h"
#include "utils/qt_printers.h"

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

} // namespace

ChatMsg::ChatMsg(QString fromDisplayName, QString initials, ChatMsgInfo info, QObject* parent)
    : QObject(parent)
    , fromDisplayName_(std::move(fromDisplayName))
    , initials_(std::move(initials))
    , info_(std::move(info))
    , html_(textToHtml(info_.text))
{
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

QString ChatMsg::textToHtml(const QString& text)
{
    QString html;
    html.reserve(text.size() + text.size() / 8);
    int pos = 0;
    for (const ChatLinkFinder::Match& m : ChatLinkFinder::find(text)) {
        appendEscaped(html, text.midRef(pos, m.start - pos));
        const QStringRef link = text.midRef(m.start, m.length);
        const bool hasScheme = link.contains(QLatin1String("://"));
        if (hasScheme && !startsWithWebScheme(link)) {
            appendEscaped(html, link);
        } else {
            // The link can hold no quote, angle bracket or space, so it cannot
            // leave the attribute.
            html += QLatin1String("<a href=\"");
            if (!hasScheme && !isMailLink(link))
                html += QLatin1String("http://");
            html += link;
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
