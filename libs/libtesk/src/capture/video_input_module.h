#pragma once

#include "capture/camera_source.h"

// The boundary between the client and the module that holds OpenCV's video
// input (cameras, files, pipelines). The module is loaded on the first source
// that needs it, because linking OpenCV's video input into the program drags in
// some 180 libraries (image codecs, GStreamer, FFmpeg, GDAL), which cost well
// over half a second at every start and tens of megabytes of memory, even for
// users who never turn a camera on.

// Receives the module's failures, which the client logs: the module has no
// logger of its own.
using VideoInputLog = void (*)(const char* message, const char* source, const char* what);

// Creates a source reading `name` (empty: the camera numbered `index`) through
// OpenCV's back-end `api` (cv::CAP_*). The caller owns the result.
using CreateVideoInput = CameraSource* (*)(const char* name, int index, int api, VideoInputLog log);

inline constexpr const char* createVideoInputSymbol = "ostrelCreateVideoInput";
inline constexpr const char* videoInputModuleName = "libostrel_videoio.so";
