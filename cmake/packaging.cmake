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
if(WIN32)
  # The README's link to the Windows notes holds inside the ZIP too.
  install(FILES docs/windows.md DESTINATION ${KOVREL_DOC_DIR}/docs)
endif()
# The manual pages, with the version filled in and compressed as Debian keeps
# them (gzip -n: no name or time inside, so the same page gives the same bytes).
if(NOT WIN32)
  set(man_pages kovrel bramlink-sim)
  if(KOVREL_CTL)
    list(APPEND man_pages kovrelctl)
  endif()
  set(man_compressed)
  foreach(page ${man_pages})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in)
    set(page_file ${CMAKE_BINARY_DIR}/man/${page}.1)
    configure_file(${source} ${page_file} @ONLY)
    add_custom_command(OUTPUT ${page_file}.gz
      COMMAND gzip -9n -c ${page_file} > ${page_file}.gz
      DEPENDS ${source} ${page_file} VERBATIM)
    list(APPEND man_compressed ${page_file}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_compressed})
  install(FILES ${man_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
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
