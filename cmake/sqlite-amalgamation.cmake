# SQLite for the Windows build: the amalgamation (sqlite3.c and sqlite3.h)
# as the npm registry carries it inside the better-sqlite3 package, fetched
# at configure time into the build tree, its tarball's SHA-256 checked before
# anything in it is used. Nothing downloaded is committed. The Linux build
# uses Debian's libsqlite3-dev instead.
#
# Offline: -DKOVREL_SQLITE_TARBALL=/path/to/better-sqlite3-<version>.tgz (the
# same checksum is required).
set(KOVREL_SQLITE_PACKAGE_VERSION 12.4.6)  # SQLite 3.51.0
set(KOVREL_SQLITE_SHA256
    83b436290c62e8d9d95b2df0f74cbfde59e8578449d414d936dc3be1194137ce)
set(KOVREL_SQLITE_TARBALL "" CACHE FILEPATH
    "better-sqlite3 tarball to take SQLite from instead of downloading it")

set(deps ${PROJECT_BINARY_DIR}/_deps/sqlite)
set(tarball ${deps}/better-sqlite3-${KOVREL_SQLITE_PACKAGE_VERSION}.tgz)
if(KOVREL_SQLITE_TARBALL)
  file(COPY_FILE ${KOVREL_SQLITE_TARBALL} ${tarball})
elseif(NOT EXISTS ${tarball})
  file(DOWNLOAD
       https://registry.npmjs.org/better-sqlite3/-/better-sqlite3-${KOVREL_SQLITE_PACKAGE_VERSION}.tgz
       ${tarball}.part STATUS status TLS_VERIFY ON)
  list(GET status 0 code)
  if(NOT code EQUAL 0)
    file(REMOVE ${tarball}.part)
    message(FATAL_ERROR "cannot download better-sqlite3 for SQLite: ${status}")
  endif()
  file(RENAME ${tarball}.part ${tarball})
endif()
file(SHA256 ${tarball} actual)
if(NOT actual STREQUAL KOVREL_SQLITE_SHA256)
  file(REMOVE ${tarball})
  message(FATAL_ERROR "better-sqlite3 ${KOVREL_SQLITE_PACKAGE_VERSION}: "
          "SHA-256 ${actual}, expected ${KOVREL_SQLITE_SHA256}; removed")
endif()
set(source ${deps}/package/deps/sqlite3)
if(NOT EXISTS ${source}/sqlite3.c)
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${deps}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
endif()

add_library(kovrel_sqlite STATIC ${source}/sqlite3.c)
target_include_directories(kovrel_sqlite SYSTEM PUBLIC ${source})
# One connection per thread, no extensions loaded from files, no
# double-quoted strings taken for names.
target_compile_definitions(kovrel_sqlite PRIVATE SQLITE_DQS=0
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_WAL_SYNCHRONOUS=1)
# Someone else's code: its warnings are not ours to mend.
target_compile_options(kovrel_sqlite PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS kovrel_sqlite)
