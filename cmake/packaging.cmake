# Install rules and packages. `cmake --install <dir> --prefix P` puts the
# programs into P/bin (Windows: P itself) and the README beside them as
# documentation; `cpack` makes a .deb on Linux and a ZIP for Windows.
if(WIN32)
  set(KOVREL_BIN_DIR .)
  set(KOVREL_DOC_DIR .)
else()
  include(GNUInstallDirs)
  set(KOVREL_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  # Debian keeps a package's documents under the package's own name.
  set(KOVREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kovrel)
endif()

set(KOVREL_PROGRAMS kovrel bramlink-sim)
if(KOVREL_CTL)
  list(APPEND KOVREL_PROGRAMS kovrelctl)
endif()
install(TARGETS ${KOVREL_PROGRAMS} RUNTIME DESTINATION ${KOVREL_BIN_DIR})
install(FILES README.md DESTINATION ${KOVREL_DOC_DIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION ${KOVREL_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME kovrel)
set(CPACK_PACKAGE_VENDOR "The Kovrel developers")
set(CPACK_PACKAGE_VERSION ${KOVREL_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console for the Bramlink connection manager, with a stand-in host")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kovrel developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Depends: from the libraries the programs link (bramlink-sim: libstdc++).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
