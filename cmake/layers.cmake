# Each folder of src/ is a library, and its headers are reached as
# "folder/name.h" through an include directory of the build tree that holds
# that folder alone. A library sees the folders of the libraries it links and
# no others, so an include across a forbidden arrow fails to compile, and a
# call across one fails to link.

# kovrel_layer(<target> <folder> [<file>...]): <target> holds src/<folder>;
# whoever links it may include "<folder>/..." and the files named (paths
# under src/).
function(kovrel_layer target folder)
  set(dir ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder}
       SYMBOLIC)
  foreach(file IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${file} ${dir}/${file} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
