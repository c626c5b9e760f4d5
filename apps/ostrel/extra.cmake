# Translation catalogs compiled into the client code (so every build of the
# client carries them), and the files that lie beside the program.
include(${CMAKE_SOURCE_DIR}/assets/translations/translations.cmake)
target_sources(ostrel_client PRIVATE ${OSTREL_CATALOG_QRC} ${OSTREL_QM_FILES})
ostrel_copy_beside_program(ostrel)
