# Translation catalogs compiled into the client, and the files that lie
# beside the program.
include(${CMAKE_SOURCE_DIR}/assets/translations/translations.cmake)
target_link_libraries(ostrel PRIVATE ostrel_catalogs)
ostrel_copy_beside_program(ostrel)
