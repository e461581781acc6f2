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
if(TARGET kovrelctl-serve)
  # Not commands of their own: kovrelctl becomes kovrelctl-serve for serve,
  # and that one kovrelctl-serve-tls for TLS or users, each found beside the
  # program before it or in lib/kovrel beside kovrelctl's folder
  # (src/ctl/serve_program.h), never in PATH.
  install(TARGETS kovrelctl-serve kovrelctl-serve-tls
          RUNTIME DESTINATION lib/kovrel)
endif()
# The README and every page it links, at the same paths beside it, so its
# links hold in the package; the JSON schema it names as the contract.
install(FILES README.md DESTINATION ${KOVREL_DOC_DIR})
install(FILES docs/ARCHITECTURE.md docs/BENCHMARKS.md docs/building.md
              docs/windows.md docs/runbook.md docs/kovrelctl-stat.schema.json
        DESTINATION ${KOVREL_DOC_DIR}/docs)
install(FILES tools/bramlink_sim/README.md
        DESTINATION ${KOVREL_DOC_DIR}/tools/bramlink_sim)
if(WIN32)
  install(FILES packaging/copyright DESTINATION ${KOVREL_DOC_DIR}
          RENAME COPYRIGHT.txt)
else()
  # Debian's name and place for the terms of a package.
  install(FILES packaging/copyright DESTINATION ${KOVREL_DOC_DIR})
endif()
if(KOVREL_CTL AND NOT WIN32)
  # The alert rules with their tests, the Grafana dashboard with its
  # provisioning file, and the fleet example: /usr/share/kovrel/monitoring.
  install(DIRECTORY monitoring/
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/kovrel/monitoring
          FILES_MATCHING PATTERN "*.yml" PATTERN "*.json")
  # The service, for the .deb only (cpack asks for this component below);
  # `cmake --install DIR --component service` puts it in place by hand.
  install(FILES packaging/kovrelctl-serve.service
          DESTINATION lib/systemd/system COMPONENT service EXCLUDE_FROM_ALL)
  install(FILES packaging/kovrelctl-serve.default DESTINATION /etc/default
          RENAME kovrelctl-serve COMPONENT service EXCLUDE_FROM_ALL)
endif()
# Shell completion for kovrelctl: bash's where bash-completion loads it on
# demand, PowerShell's beside the programs (a profile dot-sources it).
if(KOVREL_CTL)
  if(WIN32)
    install(FILES packaging/completion/kovrelctl.ps1
            DESTINATION ${KOVREL_BIN_DIR})
  else()
    install(FILES packaging/completion/kovrelctl.bash
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
            RENAME kovrelctl)
  endif()
endif()
# The manual pages, as they are in docs/man (`man -l docs/man/kovrel.1`), in
# the build tree's man/ and compressed as Debian keeps them (gzip -n: no name
# or time inside, so the same page gives the same bytes).
if(NOT WIN32)
  set(man_pages kovrel bramlink-sim)
  if(KOVREL_CTL)
    list(APPEND man_pages kovrelctl)
  endif()
  set(man_compressed)
  foreach(page ${man_pages})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
    set(page_file ${CMAKE_BINARY_DIR}/man/${page}.1)
    # A page names the version in its header; a new version needs the pages.
    file(STRINGS ${source} header LIMIT_COUNT 1)
    if(NOT header MATCHES "\"Kovrel ${KOVREL_VERSION}\"")
      message(FATAL_ERROR "docs/man/${page}.1 does not name version ${KOVREL_VERSION} "
                          "in its first line: ${header}")
    endif()
    configure_file(${source} ${page_file} COPYONLY)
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
  # Depends: from the libraries the programs link (bramlink-sim: libstdc++),
  # and the SQLite that kovrelctl loads when it first opens a database
  # (src/ctl/record/sqlite_library-posix.cc), which dpkg-shlibdeps cannot
  # see. 3.7.15 brought the last of the functions it takes.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.7.15)")
  # One package: what `cmake --install` installs, and the service.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};Kovrel;ALL;/" "${CMAKE_BINARY_DIR};Kovrel;service;/")
  # The service's arguments are the administrator's: an upgrade keeps them.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
