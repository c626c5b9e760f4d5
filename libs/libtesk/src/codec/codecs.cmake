# Libraries of the video codecs and picture conversion, from Debian.
pkg_check_modules(VPX REQUIRED IMPORTED_TARGET vpx)
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theoraenc theoradec ogg)
find_package(OpenCV REQUIRED COMPONENTS core videoio)
# libyuv ships no pkg-config file.
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(YUV_LIBRARY yuv REQUIRED)
# The program uses OpenCV's headers only (constants and the matrix header's
# fields): its libraries are linked by the video input module alone, since
# OpenCV's core brings threading and linear-algebra libraries that every start
# would load for nothing.
target_include_directories(tesk SYSTEM PUBLIC ${YUV_INCLUDE_DIR} ${OpenCV_INCLUDE_DIRS})
target_link_libraries(tesk PUBLIC PkgConfig::VPX PkgConfig::THEORA ${YUV_LIBRARY})

# OpenCV's video input is a module of its own, loaded when the first camera,
# file or pipeline opens (capture/video_input_module.h says why). The client and
# the tests find it in this build's folder unless one lies beside the program.
add_library(ostrel_videoio MODULE ${CMAKE_CURRENT_LIST_DIR}/../../videoio/opencv_video_input.cpp)
target_include_directories(ostrel_videoio PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_include_directories(ostrel_videoio SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(ostrel_videoio PRIVATE Qt5::Core opencv_core opencv_videoio)
ostrel_warnings(ostrel_videoio)
target_compile_definitions(tesk PRIVATE "OSTREL_VIDEOIO_BUILD_DIR=\"$<TARGET_FILE_DIR:ostrel_videoio>\"")
# Whatever can open a camera needs the module built.
add_dependencies(tesk ostrel_videoio)
