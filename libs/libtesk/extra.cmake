# The voice wrapper links the voice SDK stand-in (its own small library).
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/../voicesdk ${CMAKE_CURRENT_BINARY_DIR}/voicesdk)
target_link_libraries(tesk PUBLIC voicesdk)

# The trusted certificates as resources, and the test PKI they may include.
include(${CMAKE_SOURCE_DIR}/assets/certs/certs.cmake)

# The video codecs and the picture conversion (libvpx, libtheora, libyuv, OpenCV core).
include(${CMAKE_CURRENT_SOURCE_DIR}/src/video/codecs.cmake)
