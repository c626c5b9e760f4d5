#pragma once

// Relay streams against our test relay in tests: its CA, a stream the test
// holds only through a guard (it deletes itself), frames to send, and the end
// of a stream.

#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"

#include <QPointer>
#include <QtTest>

namespace relay_streams {

// The relay certificates name *.quorvin.example, the client's service domain,
// and localhost; the default peer name of the streams is a concrete name under
// that domain.
inline const QString kDefaultPeer = QStringLiteral("relay.quorvin.example");

inline QList<QSslCertificate> testCa()
{
    return { testrelay::pkiCertificate(QStringLiteral("ca")) };
}

inline QPointer<MarlixStream> open(
    const QUrl& url, bool downstream, QList<QSslCertificate> ca = testCa(), const QString& peer = kDefaultPeer)
{
    return new MarlixStream(url, downstream, peer, std::move(ca));
}

inline VideoFrameData frameData(int number, bool keyframe, int bytes = 100)
{
    return VideoFrameData(VideoCodec::VP8, keyframe, QSize(320, 240), 64000, number,
        QByteArray(bytes, static_cast<char>('a' + number % 26)));
}

inline void finish(QPointer<MarlixStream>& s)
{
    if (s)
        s->destroy();
    QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 10000);
}

} // namespace relay_streams
