#include "video/video_decoder.h"

#include <QQmlEngine>

VideoDecoder::VideoDecoder(QObject* parent)
    : QObject(parent)
{
}

void VideoDecoder::registerType()
{
    qmlRegisterType<VideoDecoder>("zediva", 1, 0, "VideoDecoder");
}
