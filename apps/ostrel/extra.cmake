# Translation catalogs compiled into the client, and the EULA texts beside it.
include(${CMAKE_SOURCE_DIR}/assets/translations/translations.cmake)
target_link_libraries(ostrel PRIVATE ostrel_catalogs)
ostrel_copy_eula(ostrel)
