#include "service/launch_link.h"

#include "utils/constants.h"

#include <QUrlQuery>

namespace {

// The link names its room "roomid"; older links say "roomId".
const QString roomKeyLower = QStringLiteral("roomid");

// A link that would make the client idle without a word: no service can be
// reached through it, whatever token it carries.
QString unusableBecause(const QUrl& url, const QString& host, int port)
{
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("the link names a local file, not a meeting service");
    if (host.isEmpty())
        return QStringLiteral("the link names no meeting-service host");
    if (port == 0)
        return QStringLiteral("the link names port 0");
    return QString();
}

} // namespace

LaunchLink LaunchLink::parse(const QUrl& url)
{
    LaunchLink link;
    if (url.isEmpty())
        return link;
    if (!url.isValid()) {
        link.refusal = InvalidUrl;
        return link;
    }

    // Fully decoded: Qt's default form leaves "%2B" and "%2F" encoded, and a
    // Base64 token would then decode to the wrong bytes.
    const QUrlQuery query(url);
    if (query.hasQueryItem(roomKeyLower))
        link.room = query.queryItemValue(roomKeyLower, QUrl::FullyDecoded);
    else if (query.hasQueryItem(constants::roomKey))
        link.room = query.queryItemValue(constants::roomKey, QUrl::FullyDecoded);

    if (query.hasQueryItem(constants::tokenKey)) {
        const QByteArray text = query.queryItemValue(constants::tokenKey, QUrl::FullyDecoded).toUtf8();
        link.tokenBase64Size = text.size();
        link.token = QByteArray::fromBase64(text);
        if (link.token.isEmpty()) {
            link.refusal = InvalidToken;
            return link;
        }
    } else if (query.hasQueryItem(constants::tokenHexKey)) {
        link.token = QByteArray::fromHex(query.queryItemValue(constants::tokenHexKey, QUrl::FullyDecoded).toUtf8());
        if (link.token.isEmpty()) {
            link.refusal = InvalidHexToken;
            return link;
        }
    }
    link.port = url.port(defaultPort);
    link.host = url.host(QUrl::FullyDecoded);

    link.problem = unusableBecause(url, link.host, link.port);
    if (!link.problem.isEmpty())
        link.refusal = Unusable;
    return link;
}

const char* LaunchLink::refusalMessage() const
{
    switch (refusal) {
    case Accepted:
        return "";
    case InvalidUrl:
        return "service url is not valid - will not change anything";
    case InvalidToken:
        return "service url contains an invalid token - will not change anything";
    case InvalidHexToken:
        return "service url contains an invalid token (hex) - will not change anything";
    case Unusable:
        return "service url cannot be used - will not change anything";
    }
    return "";
}
