# Run by cpack before it packs (CPACK_PRE_BUILD_SCRIPTS): the packages are
# staged under /usr, and Debian 12's systemd and lintian want units under
# /lib/systemd/system, so each staged unit folder is moved there.
file(GLOB staged_units LIST_DIRECTORIES true
     "${CPACK_TEMPORARY_DIRECTORY}/*/usr/lib/systemd")
foreach(units ${staged_units})
  get_filename_component(usr_lib ${units} DIRECTORY)
  get_filename_component(usr ${usr_lib} DIRECTORY)
  get_filename_component(root ${usr} DIRECTORY)
  file(MAKE_DIRECTORY ${root}/lib)
  file(RENAME ${units} ${root}/lib/systemd)
  file(GLOB left ${usr_lib}/*)
  if(NOT left)
    file(REMOVE_RECURSE ${usr_lib})
  endif()
endforeach()
