# What a Windows user's copy needs beyond the code: hardening set explicitly
# (not left to the linker's defaults), release binaries that two builds of
# one commit make byte for byte alike, and a version resource and manifest
# in every .exe. Included from the top CMakeLists.txt before any target.

# Registers the test that builds the release twice and reads its PE headers.
function(kovrel_add_release_check)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME windows_release
    COMMAND ${Python3_EXECUTABLE}
            ${PROJECT_SOURCE_DIR}/tests/release/check_release.py
            --source ${PROJECT_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/release-check
            --toolchain ${CMAKE_TOOLCHAIN_FILE} --cmake ${CMAKE_COMMAND}
            --generator ${CMAKE_GENERATOR} --version ${KOVREL_VERSION})
  # Two builds of the programs; slow on a shared machine, never timed.
  set_tests_properties(windows_release PROPERTIES TIMEOUT 1200)
endfunction()

if(NOT WIN32)
  function(kovrel_windows_resources target name description)
  endfunction()
  return()
endif()

enable_language(RC)

add_compile_options(-fstack-protector-strong)
# Paths of the build tree stay out of the objects: two trees, one result.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_link_options(
  -fstack-protector-strong
  LINKER:--dynamicbase
  LINKER:--nxcompat
  LINKER:--high-entropy-va
  # The imports need Vista or later already; 6.1 is Windows 7.
  LINKER:--major-subsystem-version,6
  LINKER:--minor-subsystem-version,1
  LINKER:--no-insert-timestamp
  # No debug information in what is handed out.
  $<$<OR:$<CONFIG:Release>,$<CONFIG:MinSizeRel>>:-s>)

# kovrel_windows_resources(<target> <file name without .exe> <description>)
# Gives the target a version resource (file and product version from
# KOVREL_VERSION) and the application manifest.
function(kovrel_windows_resources target name description)
  # "1.4.5c" -> 1,4,5,3: the letter is the fourth number.
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)([a-z]?)" matched
         "${KOVREL_VERSION}")
  if(NOT matched)
    message(FATAL_ERROR "KOVREL_VERSION must look like 1.4.5 or 1.4.5c")
  endif()
  set(letter_number 0)
  if(CMAKE_MATCH_4)
    string(FIND "abcdefghijklmnopqrstuvwxyz" "${CMAKE_MATCH_4}" letter_index)
    math(EXPR letter_number "${letter_index} + 1")
  endif()
  set(KOVREL_RC_NAME "${name}")
  set(KOVREL_RC_DESCRIPTION "${description}")
  set(KOVREL_RC_VERSION_COMMAS
      "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${letter_number}")
  set(KOVREL_RC_VERSION_DOTS
      "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${letter_number}")
  set(dir ${CMAKE_BINARY_DIR}/win32/${name})
  set(KOVREL_RC_MANIFEST ${dir}/app.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/win32/app.manifest.in
                 ${KOVREL_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/src/win32/version.rc.in
                 ${dir}/version.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/version.rc)
  # windres reads the manifest; a change to it must rebuild the resource.
  set_source_files_properties(${dir}/version.rc TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS ${KOVREL_RC_MANIFEST})
endfunction()
