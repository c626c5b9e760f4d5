#pragma once

#include <QObject>

// Decodes a participant's received frames for the video views. Created by QML.
// Decoding arrives with the codecs; this form only carries the type.
class VideoDecoder : public QObject {
    Q_OBJECT

public:
    explicit VideoDecoder(QObject* parent = nullptr);
    static void registerType();
};
