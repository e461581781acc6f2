# GoogleTest for the unit tests: the installed package where there is one.
# A cross build finds none for its target, so it builds GoogleTest from the
# source tree the distribution ships (Debian: package googletest), or from
# any tree given as KOVREL_GOOGLETEST_SOURCE_DIR.
find_package(GTest QUIET)
if(GTest_FOUND)
  return()
endif()

find_path(KOVREL_GOOGLETEST_SOURCE_DIR googletest/include/gtest/gtest.h
          PATHS /usr/src/googletest
          DOC "GoogleTest source tree, built when no installed GoogleTest fits"
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT KOVREL_GOOGLETEST_SOURCE_DIR)
  message(FATAL_ERROR "GoogleTest not found: install it (scripts/install-deps.sh), "
                      "set KOVREL_GOOGLETEST_SOURCE_DIR, or configure with -DKOVREL_TESTS=OFF")
endif()

# Only the test library: no GoogleMock, nothing of it in `cmake --install`.
set(BUILD_GMOCK OFF CACHE BOOL "Build GoogleMock with the tests" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with Kovrel" FORCE)
add_subdirectory(${KOVREL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)  # GoogleTest 1.12 and later name them so itself
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
