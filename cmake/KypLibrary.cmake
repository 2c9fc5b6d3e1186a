# kyp_include_root(<target>)
# Gives <target> and its users an include root of its own that holds one
# entry, a link named after the target's folder to that folder. Inside the
# library and out, its headers are then named "<folder>/<header>.h", and the
# root shows none of the folder's siblings: a device/ file that includes
# "sources/..." or the entry's "options.h" does not compile.
function(kyp_include_root target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
