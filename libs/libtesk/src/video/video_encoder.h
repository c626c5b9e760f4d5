#pragma once

#include <QObject>

// The video surface that the capture feeds and the upstream relay stream reads
// encoded frames from. Created by QML. Encoding arrives with the codecs; this
// form only carries the type for the interface.
class VideoEncoder : public QObject {
    Q_OBJECT

public:
    explicit VideoEncoder(QObject* parent = nullptr);
    static void registerType();
};
