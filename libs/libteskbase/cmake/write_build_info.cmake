# Runs at build time (cmake -P): writes the build information header, touching
# it only when a value changed so that nothing recompiles needlessly.
find_package(Git QUIET)
set(GIT_DESCRIBE "unknown")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --all --long --always
        WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE _describe OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _rc ERROR_QUIET)
    if(_rc EQUAL 0 AND NOT _describe STREQUAL "")
        set(GIT_DESCRIBE ${_describe})
    endif()
endif()

set(_content "// Generated at build time; do not edit.
#pragma once
#define OSTREL_BI_VERSION \"${VERSION_MAJOR}.${BUILD_NUMBER}\"
#define OSTREL_BI_BUILD_NUMBER ${BUILD_NUMBER}
#define OSTREL_BI_ENVIRONMENT \"${ENVIRONMENT}\"
#define OSTREL_BI_GIT_DESCRIBE \"${GIT_DESCRIBE}\"
")
set(_old "")
if(EXISTS ${OUT})
    file(READ ${OUT} _old)
endif()
if(NOT _old STREQUAL _content)
    file(WRITE ${OUT} "${_content}")
endif()
