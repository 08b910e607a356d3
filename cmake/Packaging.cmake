# Installing and packaging: `cmake --install` puts the programs in bin/
# and the documents in the documentation folder; CPack makes a .deb of a
# native build and a .zip of a Windows build (see the deb and zip workflow
# presets).
install(TARGETS test64 test64-stats RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME test64)
set(CPACK_PACKAGE_VENDOR "the test64 authors")
set(CPACK_PACKAGE_CONTACT ${TEST64_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "x86-64 micro-benchmark of the 64-bit modular product")
set(CPACK_PACKAGE_VERSION ${TEST64_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Packaged programs are stripped, as Debian's policy has it; the kernels'
# instruction check runs on the build tree's programs, which keep their
# symbols.
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Depends from the libraries the programs link (dpkg-shlibdeps).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "test64 times two fixed instruction sequences that compute a*b mod m\n"
        "(integer MUL with an x87 quotient, and an interleaved SSE2, x87 and\n"
        "MUL/DIV sequence) and writes their cost in time-stamp-counter ticks to\n"
        "a small report. test64-stats runs them many times and reports core\n"
        "cycles measured around every run, with confidence intervals, warnings\n"
        "and comparisons with earlier runs.")
endif()

include(CPack)
