#include "video/video_encoder.h"

#include <QQmlEngine>

VideoEncoder::VideoEncoder(QObject* parent)
    : QObject(parent)
{
}

void VideoEncoder::registerType()
{
    qmlRegisterType<VideoEncoder>("zediva", 1, 0, "VideoEncoder");
}
