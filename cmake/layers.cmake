# Each folder of src/ is a library, and its headers are reached as
# "folder/name.h" through an include directory of the build tree that holds
# that folder alone. A library sees the folders of the libraries it links and
# no others, so an include across a forbidden arrow fails to compile, and a
# call across one fails to link.

# kovrel_layer(<target> <folder> [<file>...]): <target> holds src/<folder>;
# whoever links it may include "<folder>/..." and the files named (paths
# under src/).
function(kovrel_layer target folder)
  # A folder inside another (ctl/record) gets a directory of its own beside
  # its parent's, not inside it: the parent's users must not reach it.
  string(REPLACE "/" "_" layer ${folder})
  set(dir ${PROJECT_BINARY_DIR}/layers/${layer})
  get_filename_component(parent ${dir}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder}
       SYMBOLIC)
  foreach(file IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${file} ${dir}/${file} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
