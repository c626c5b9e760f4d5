# Build information for the base library: the values that identify a build
# (version, build number, environment, git description) are written into a
# generated header on every build, so a new commit changes the launch record
# without a re-configure. Release pipelines set the cache values.
set(OSTREL_BUILD_NUMBER "$ENV{OSTREL_BUILD_NUMBER}" CACHE STRING "Build number; 0 marks a developer build")
if(OSTREL_BUILD_NUMBER STREQUAL "")
    set(OSTREL_BUILD_NUMBER 0 CACHE STRING "" FORCE)
endif()
set(OSTREL_ENVIRONMENT "dev" CACHE STRING "Build environment: production, dev, ...")
set(OSTREL_VERSION_MAJOR 3 CACHE STRING "First number of the version text")

set(_bi_out ${CMAKE_CURRENT_BINARY_DIR}/generated/build_info_values.h)
add_custom_target(teskbase_build_info
    COMMAND ${CMAKE_COMMAND}
        -DOUT=${_bi_out}
        -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
        -DBUILD_NUMBER=${OSTREL_BUILD_NUMBER}
        -DENVIRONMENT=${OSTREL_ENVIRONMENT}
        -DVERSION_MAJOR=${OSTREL_VERSION_MAJOR}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_build_info.cmake
    BYPRODUCTS ${_bi_out}
    COMMENT "Build information"
    VERBATIM)
add_dependencies(teskbase teskbase_build_info)

# The video printers need QtMultimedia, the socket printers QtNetwork; the
# message box probes the X display with Xlib before it dares a QApplication.
find_package(X11 REQUIRED)
target_link_libraries(teskbase PUBLIC Qt5::Multimedia PRIVATE X11::X11)
