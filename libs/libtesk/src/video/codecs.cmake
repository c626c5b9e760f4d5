# Libraries of the video codecs and picture conversion, from Debian.
pkg_check_modules(VPX REQUIRED IMPORTED_TARGET vpx)
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theoraenc theoradec ogg)
find_package(OpenCV REQUIRED COMPONENTS core videoio)
# libyuv ships no pkg-config file.
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(YUV_LIBRARY yuv REQUIRED)
target_include_directories(tesk SYSTEM PUBLIC ${YUV_INCLUDE_DIR} ${OpenCV_INCLUDE_DIRS})
target_link_libraries(tesk PUBLIC PkgConfig::VPX PkgConfig::THEORA ${YUV_LIBRARY} opencv_core opencv_videoio)
