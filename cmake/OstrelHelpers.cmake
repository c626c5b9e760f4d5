# Shared build helpers: warnings for our own targets, and one way to declare a test.

function(ostrel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(OSTREL_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Sources of a library folder: every .cpp/.h below it, so that a new class is a
# new file pair and nothing else.
function(ostrel_glob_sources out dir)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    set(${out} ${_files} PARENT_SCOPE)
endfunction()

# ostrel_add_test(NAME n SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV k=v ...] [ARGS ...])
# Each test process gets its own HOME, XDG folders, TMPDIR and LANG (tests/run_isolated.sh),
# and the offscreen platform, so tests never see the developer's files or display.
function(ostrel_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
    ostrel_warnings(${T_NAME})
    add_test(NAME ${T_NAME}
             COMMAND ${OSTREL_TEST_WRAPPER} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;OSTREL_BUILD_DIR=${CMAKE_BINARY_DIR};OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
endfunction()

# ostrel_add_software_scene_run(test)
# The pixel test `test` (one that starts its scenes with XvfbServer::
# startForQuickScenes) once more as `test`_software, drawn as on a desktop
# without OpenGL; same labels, timeout and environment otherwise.
function(ostrel_add_software_scene_run name)
    add_test(NAME ${name}_software COMMAND ${OSTREL_TEST_WRAPPER} $<TARGET_FILE:${name}>)
    get_test_property(${name} LABELS _labels)
    get_test_property(${name} TIMEOUT _timeout)
    get_test_property(${name} ENVIRONMENT _env)
    set_tests_properties(${name}_software PROPERTIES LABELS "${_labels}" TIMEOUT ${_timeout}
        ENVIRONMENT "${_env};OSTREL_TEST_SCENE_GRAPH=software")
endfunction()

# ostrel_add_quick_tests(RUNNER target PREFIX p [ENV k=v ...])
# One CTest entry per qml/tst_*.qml file beside the calling CMakeLists.txt, run
# by the Qt Quick Test runner `target` and named with `p` in place of "tst_",
# so the files run in parallel and fail apart.
function(ostrel_add_quick_tests)
    cmake_parse_arguments(Q "" "RUNNER;PREFIX" "ENV" ${ARGN})
    file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/tst_*.qml)
    foreach(_t ${_files})
        get_filename_component(_n ${_t} NAME_WE)
        string(REPLACE "tst_" "${Q_PREFIX}" _n ${_n})
        add_test(NAME ${_n} COMMAND ${OSTREL_TEST_WRAPPER} $<TARGET_FILE:${Q_RUNNER}> -input ${_t})
        set_tests_properties(${_n} PROPERTIES LABELS "unit;qml" TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${Q_ENV}")
    endforeach()
endfunction()

# Every direct subfolder of `dir` that has a CMakeLists.txt, so that areas add
# their own tests, tools and benchmarks without touching a shared list.
function(ostrel_add_subdirectories dir)
    file(GLOB _children LIST_DIRECTORIES true ${dir}/*)
    list(SORT _children)
    foreach(_c ${_children})
        if(IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt)
            add_subdirectory(${_c})
        endif()
    endforeach()
endfunction()

# Writes ${CMAKE_CURRENT_BINARY_DIR}/<name>.qrc with `files` (absolute) under
# `prefix`, aliased by their path below `base`. The file is only touched when
# its content changes, so a configure run does not rebuild the trees.
function(ostrel_write_qrc name prefix base)
    set(_body "<RCC>\n    <qresource prefix=\"${prefix}\">\n")
    foreach(_f ${ARGN})
        file(RELATIVE_PATH _alias ${base} ${_f})
        string(APPEND _body "        <file alias=\"${_alias}\">${_f}</file>\n")
    endforeach()
    string(APPEND _body "    </qresource>\n</RCC>\n")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc.new "${_body}")
    configure_file(${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc.new ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc COPYONLY)
endfunction()

# ostrel_draws_with_gl(test)
# In a sanitizer build, a test drawing with Mesa's OpenGL finds a few blocks
# left at exit by a module unloaded before the leak check (the GL driver,
# which only such tests load): reported without a module name, no
# suppression can name them, so the leak check is off for these tests alone
# (their _software twins keep it). Call after ostrel_add_software_scene_run.
function(ostrel_draws_with_gl name)
    if(OSTREL_SANITIZE)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
endfunction()
