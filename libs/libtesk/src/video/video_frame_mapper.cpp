/*
 * Maps the referenced frame on construction and unmaps it on destruction, so the frame must
 * outlive the mapper; a constructor that throws skips the unmap.
 */
#include "video/video_frame_mapper.h"

#include "flog/flog.h"
#include "utils/qt_extra_printers.h"

VideoFrameMapper::VideoFrameMapper(QAbstractVideoBuffer::MapMode mode, QVideoFrame& frame)
    : frame_(frame)
{
    if (!frame_.map(mode))
        throw FLOG_EXCEPTION("failed to map QVideoFrame") << flog::make_field("frame",
            frame_) << flog::make_field("action", mode == QAbstractVideoBuffer::ReadOnly ? "ReadOnly" : "WriteOnly");
}

VideoFrameMapper::~VideoFrameMapper()
{
    frame_.unmap();
}
