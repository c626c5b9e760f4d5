#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What a launch link asks for: the meeting service's host and port, the
// access token and the room, or the reason it cannot be used. Pure: it reads
// the link and nothing else, so the service client and a second start that
// only hands the link over judge a link alike.
struct LaunchLink {
    enum Refusal {
        Accepted,
        // Qt does not take the text for a URL at all.
        InvalidUrl,
        // A "token" item whose Base64 decodes to no bytes.
        InvalidToken,
        // A "tokenhex" item whose hex decodes to no bytes.
        InvalidHexToken,
        // A well-formed URL that names no service we could reach; problem() says why.
        Unusable,
    };

    // The port of a link that names none.
    static constexpr int defaultPort = 1100;

    static LaunchLink parse(const QUrl& url);

    bool accepted() const { return refusal == Accepted; }
    // The record of a refused link; empty for an accepted one.
    const char* refusalMessage() const;

    Refusal refusal = Accepted;
    // Why an Unusable link cannot be used, in words for a user; never holds the token.
    QString problem;
    // Empty when the link names no host, as does the empty link.
    QString host;
    int port = 0;
    // Empty when the link carries no token item: the client keeps the token it knows.
    QByteArray token;
    // "roomid", else "roomId", else empty.
    QString room;
    // The length of the "token" item's text, -1 when the link has none: the
    // only trace of the token a record may carry.
    int tokenBase64Size = -1;
};
