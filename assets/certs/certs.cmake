# The certificates the client trusts, compiled into the client library as the
# resources ":/assets/certs/<name>" (read by types/certificates).
#
# They come from the folder OSTREL_TRUST_DIR names, which a deployment fills
# with its real trust anchors under the names below; a production build must
# name one. Without it, the files here are used: our own stand-ins, whose keys
# were thrown away when they were made, so they vouch for nobody.
#
# With OSTREL_DEV_TRUST (development and test builds, never a release) the
# second slot of each list holds the test CA that tools/pki makes for this
# build folder, so the client trusts our test peers and nothing else of theirs.

set(_cert_names cert-ca.crt thawte-ca.crt marlix_ca.crt marlix_test.crt)
if(OSTREL_TRUST_DIR)
    set(_certs_src ${OSTREL_TRUST_DIR})
elseif(OSTREL_ENVIRONMENT STREQUAL "production")
    list(JOIN _cert_names ", " _cert_list)
    message(FATAL_ERROR "A production build names its trust material: -DOSTREL_TRUST_DIR=<folder with "
        "${_cert_list}>. The stand-ins in assets/certs vouch for nobody.")
else()
    set(_certs_src ${CMAKE_SOURCE_DIR}/assets/certs)
endif()
foreach(_name ${_cert_names})
    if(NOT EXISTS ${_certs_src}/${_name})
        message(FATAL_ERROR "The trust material in ${_certs_src} lacks ${_name}.")
    endif()
endforeach()
message(STATUS "Trusted certificates from ${_certs_src}")
set(OSTREL_PKI_DIR ${CMAKE_BINARY_DIR}/pki CACHE INTERNAL "test PKI of this build folder")
set(_pki_files ca other-ca server server-ecdsa wrong-ca-server wrong-name expired)
set(_pki_outputs)
foreach(_f ${_pki_files})
    list(APPEND _pki_outputs ${OSTREL_PKI_DIR}/${_f}.crt ${OSTREL_PKI_DIR}/${_f}.key)
endforeach()
add_custom_command(
    OUTPUT ${_pki_outputs}
    COMMAND ${CMAKE_SOURCE_DIR}/tools/pki/make_pki.sh ${OSTREL_PKI_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/pki/make_pki.sh
    COMMENT "Making the test PKI in ${OSTREL_PKI_DIR}"
    VERBATIM)
add_custom_target(ostrel_pki DEPENDS ${_pki_outputs})

set(_general_2 ${_certs_src}/thawte-ca.crt)
set(_relay_2 ${_certs_src}/marlix_test.crt)
set(_cert_deps ${_certs_src}/cert-ca.crt ${_certs_src}/thawte-ca.crt ${_certs_src}/marlix_ca.crt
    ${_certs_src}/marlix_test.crt)
if(OSTREL_DEV_TRUST)
    set(_general_2 ${OSTREL_PKI_DIR}/ca.crt)
    set(_relay_2 ${OSTREL_PKI_DIR}/ca.crt)
    list(APPEND _cert_deps ${OSTREL_PKI_DIR}/ca.crt)
endif()

set(_qrc ${CMAKE_BINARY_DIR}/certs/ostrel_certs.qrc)
file(CONFIGURE OUTPUT ${_qrc} CONTENT "<RCC>
  <qresource prefix=\"/assets/certs\">
    <file alias=\"cert-ca.crt\">${_certs_src}/cert-ca.crt</file>
    <file alias=\"thawte-ca.crt\">${_general_2}</file>
    <file alias=\"marlix_ca.crt\">${_certs_src}/marlix_ca.crt</file>
    <file alias=\"marlix_test.crt\">${_relay_2}</file>
  </qresource>
</RCC>
")
set(_qrc_cpp ${CMAKE_BINARY_DIR}/certs/qrc_ostrel_certs.cpp)
add_custom_command(
    OUTPUT ${_qrc_cpp}
    COMMAND Qt5::rcc --name ostrel_certs --output ${_qrc_cpp} ${_qrc}
    DEPENDS ${_qrc} ${_cert_deps}
    COMMENT "Compiling the trusted certificates into resources"
    VERBATIM)
set_source_files_properties(${_qrc_cpp} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)
target_sources(tesk PRIVATE ${_qrc_cpp})
