# The cross build runs every test under Wine through scripts/wine-run.sh, in
# a prefix of the build tree. A fixture makes the prefix once and keeps one
# Wine server up for the whole run (a start then costs about 0.1 s, not
# 0.7 s); every other test requires it, so the server stops only after the
# last one. Included before the test executables exist, so that the emulator
# applies to each of them: add_test() puts it before a target's path.

# Every directory that registers tests calls kovrel_wine_tests() once; at the
# end of that directory each of its tests requires the fixture, so a test
# added later needs nothing of its own. Nothing happens in a native build.
macro(kovrel_wine_tests)
  if(KOVREL_WINE_RUN)
    cmake_language(DEFER CALL kovrel_require_wine_fixture)
  endif()
endmacro()

function(kovrel_require_wine_fixture)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine_start wine_stop)
  if(tests)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

set(KOVREL_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh
    --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVREL_WINE_RUN})

add_test(NAME wine_start COMMAND ${KOVREL_WINE_RUN} --start)
add_test(NAME wine_stop COMMAND ${KOVREL_WINE_RUN} --stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
