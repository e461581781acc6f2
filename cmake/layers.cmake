# Each folder of src/ is a library, and its headers are reached as
# "folder/name.h" through an include directory of the build tree that holds
# that folder alone. A library sees the folders of the libraries it links and
# no others, so an include across a forbidden arrow fails to compile, and a
# call across one fails to link.

# The include directory of one library, emptied first: a header that left the
# library must not stay reachable through an old link.
function(kovrel_layer_dir target out)
  set(dir ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  # A library of headers alone has no sources of its own to compile.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${dir})
  else()
    target_include_directories(${target} PUBLIC ${dir})
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# kovrel_layer(<target> <folder> [<file>...]): <target> holds src/<folder>
# (a path such as ctl/serve for a room of a folder); whoever links it may
# include "<folder>/..." and the files named (paths under src/).
function(kovrel_layer target folder)
  kovrel_layer_dir(${target} dir)
  get_filename_component(parent ${dir}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder}
       SYMBOLIC)
  foreach(file IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${file} ${dir}/${file} SYMBOLIC)
  endforeach()
endfunction()

# kovrel_layer_headers(<target> <folder> <header>...): <target> holds these
# headers of src/<folder> and no others, for a folder shared by several
# libraries: whoever links it may include "<folder>/<header>", never a
# subfolder's or another library's header.
function(kovrel_layer_headers target folder)
  kovrel_layer_dir(${target} dir)
  file(MAKE_DIRECTORY ${dir}/${folder})
  foreach(header IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder}/${header}
         ${dir}/${folder}/${header} SYMBOLIC)
  endforeach()
endfunction()
