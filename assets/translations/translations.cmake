# Translation catalogs of the client: compiled from the .ts sources with
# lrelease at build time and put at the root of the resources as
# ":/ostrel-<lang>.qm". An object library, so that the resource registers
# itself in every program that links it without an explicit init call.
set(_ostrel_ts_dir ${CMAKE_CURRENT_LIST_DIR})
set(_ostrel_ts_files ${_ostrel_ts_dir}/ostrel-en.ts ${_ostrel_ts_dir}/ostrel-de.ts ${_ostrel_ts_dir}/ostrel-swg.ts)
set_source_files_properties(${_ostrel_ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_BINARY_DIR}/translations)
qt5_add_translation(_ostrel_qm_files ${_ostrel_ts_files})

set(_ostrel_catalog_qrc ${CMAKE_BINARY_DIR}/translations/ostrel_catalogs.qrc)
set(_ostrel_qrc_body "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(_qm ${_ostrel_qm_files})
    get_filename_component(_qm_name ${_qm} NAME)
    string(APPEND _ostrel_qrc_body "    <file alias=\"${_qm_name}\">${_qm}</file>\n")
endforeach()
string(APPEND _ostrel_qrc_body "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${_ostrel_catalog_qrc} CONTENT "${_ostrel_qrc_body}")

if(NOT TARGET ostrel_catalogs)
    add_library(ostrel_catalogs OBJECT ${_ostrel_catalog_qrc} ${_ostrel_qm_files})
    set_target_properties(ostrel_catalogs PROPERTIES AUTORCC ON)
    target_link_libraries(ostrel_catalogs PRIVATE Qt5::Core)
endif()

# The EULA texts lie beside a program, in its folder "eula".
set(OSTREL_EULA_DIR ${CMAKE_SOURCE_DIR}/assets/eula CACHE INTERNAL "")
function(ostrel_copy_eula target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${OSTREL_EULA_DIR} $<TARGET_FILE_DIR:${target}>/eula
        VERBATIM)
endfunction()
