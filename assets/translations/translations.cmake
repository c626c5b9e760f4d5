# Translation catalogs of the client: compiled from the .ts sources with
# lrelease at build time and put at the root of the resources as
# ":/ostrel-<lang>.qm".
set(_ostrel_ts_dir ${CMAKE_CURRENT_LIST_DIR})
set(_ostrel_ts_files ${_ostrel_ts_dir}/ostrel-en.ts ${_ostrel_ts_dir}/ostrel-de.ts ${_ostrel_ts_dir}/ostrel-swg.ts)
set_source_files_properties(${_ostrel_ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_BINARY_DIR}/translations)
qt5_add_translation(OSTREL_QM_FILES ${_ostrel_ts_files})

set(OSTREL_CATALOG_QRC ${CMAKE_BINARY_DIR}/translations/ostrel_catalogs.qrc)
set(_ostrel_qrc_body "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(_qm ${OSTREL_QM_FILES})
    get_filename_component(_qm_name ${_qm} NAME)
    string(APPEND _ostrel_qrc_body "    <file alias=\"${_qm_name}\">${_qm}</file>\n")
endforeach()
string(APPEND _ostrel_qrc_body "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${OSTREL_CATALOG_QRC} CONTENT "${_ostrel_qrc_body}")

# An object library, so that every program linking it carries the catalogs
# and registers them before main without an explicit init call.
add_library(ostrel_catalogs OBJECT ${OSTREL_CATALOG_QRC} ${OSTREL_QM_FILES})
set_target_properties(ostrel_catalogs PROPERTIES AUTORCC ON)
target_link_libraries(ostrel_catalogs PRIVATE Qt5::Core)

# The files a client program reads from its own folder: the EULA texts (one
# HTML file per language in "eula"), the defaults of the core settings and
# those of the interface's settings.
function(ostrel_copy_beside_program target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets/eula $<TARGET_FILE_DIR:${target}>/eula
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
                ${CMAKE_SOURCE_DIR}/libs/libtesk/src/settings/core_settings_defaults.ini $<TARGET_FILE_DIR:${target}>
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
                ${CMAKE_SOURCE_DIR}/apps/ostrel/defaults/app_settings_defaults.ini $<TARGET_FILE_DIR:${target}>
        VERBATIM)
endfunction()
