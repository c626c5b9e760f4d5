#pragma once

#include "stream/marlix_stream.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

// A relay that takes connections and never answers: a stream dialling it
// stays up (it redials after its start limit) and never ends by itself. A
// stream whose dial is refused ends with an error and deletes itself three
// seconds later, which a stream on the test's stack must not do.
inline QUrl silentRelayUrl()
{
    static QTcpServer* server = [] {
        auto* s = new QTcpServer;
        s->listen(QHostAddress::LocalHost);
        return s;
    }();
    return QUrl(QStringLiteral("marlix://127.0.0.1:%1/stream").arg(server->serverPort()));
}

// A relay stream as the decoder object sees it: something that emits frames.
// Its relay never answers: the test emits its frames.
class FakeStream : public MarlixStream {
public:
    explicit FakeStream(const QUrl& url = silentRelayUrl())
        : MarlixStream(url, true, QString(), {})
    {
    }
};
