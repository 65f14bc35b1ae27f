# lym_library(<name> [sources...]) makes the static library of one source folder.
#
# Every library has an include root of its own in the build tree, holding only a link named after
# the library to its source folder. Sources include headers as "<library>/<Header>.h", and a
# header is found only when its library is linked: a lower layer that includes a higher one does
# not build.
function(lym_library name)
  add_library(${name} STATIC ${ARGN})
  lym_include_root(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE lym_warnings)
endfunction()

# The include root "<build>/include/<name>" of a target whose headers live in `folder`.
function(lym_include_root target folder)
  get_filename_component(_leaf ${folder} NAME)
  set(_root ${CMAKE_BINARY_DIR}/include/${_leaf})
  if(NOT EXISTS ${_root}/${_leaf})
    file(MAKE_DIRECTORY ${_root})
    file(CREATE_LINK ${folder} ${_root}/${_leaf} SYMBOLIC COPY_ON_ERROR)
  endif()
  target_include_directories(${target} PUBLIC ${_root})
endfunction()
