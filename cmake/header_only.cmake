# Header-only Debian packages, reached through a folder of their own: the cross
# build reads the same headers from the host's include directory.
# kovrel_header_only(<target> <include dir> <folder>): <target> reaches only
# that package, through a link of its own: the rest of /usr/include must not
# reach the cross compiler.
function(kovrel_header_only target include folder)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/header-only/${target})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${include}/${folder} ${dir}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${dir})
endfunction()
# nlohmann/json: kovrelctl's formats and the stand-in host's replay.
find_path(KOVREL_JSON_INCLUDE nlohmann/json.hpp
          PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
kovrel_header_only(kovrel_json ${KOVREL_JSON_INCLUDE} nlohmann)
