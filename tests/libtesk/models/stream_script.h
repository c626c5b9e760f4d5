#pragma once

#include "types/media_stream_info.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// "a:Audio/Up/1,b:Face/Down/0": id, type (Invalid, Face, Screen, Audio or a
// number), direction (Up or Down) and active flag per stream. The URL is made
// from the id unless given after '@' ("a:Audio/Up/1@ts://h/pw").
inline QList<MediaStreamInfo> streamList(const QString& script)
{
    QList<MediaStreamInfo> out;
    for (const QString& item : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = item.section(QLatin1Char('@'), 0, 0);
        const QString url = item.section(QLatin1Char('@'), 1);
        const QString id = entry.section(QLatin1Char(':'), 0, 0);
        const QStringList parts = entry.section(QLatin1Char(':'), 1).split(QLatin1Char('/'));
        const QString t = parts.value(0);
        StreamType type = t == QLatin1String("Face") ? StreamType::VideoFace
            : t == QLatin1String("Screen")           ? StreamType::VideoScreen
            : t == QLatin1String("Audio")            ? StreamType::Audio
            : t == QLatin1String("Invalid")          ? StreamType::Invalid
                                                     : static_cast<StreamType>(t.toInt());
        const StreamDir dir = parts.value(1) == QLatin1String("Up") ? StreamDir::Upstream : StreamDir::Downstream;
        out << MediaStreamInfo(id, QUrl(url.isEmpty() ? QStringLiteral("relay://relay.test/") + id : url), type, dir,
            parts.value(2) == QLatin1String("1"));
    }
    return out;
}
