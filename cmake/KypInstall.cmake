# What `cmake --install` puts where, in three components: kyp-update (the
# updater, its man page, bash completion and documentation), kyp-station (the
# station, likewise), kyp-index (the publisher's tool, the same) and kyp-sim
# (the simulator and its man page). The programs themselves are installed by
# their folders.
include(GNUInstallDirs)

set(KYP_DOC_SOURCE ${PROJECT_SOURCE_DIR}/doc)
set(KYP_PACKAGING_SOURCE ${PROJECT_SOURCE_DIR}/packaging)
set(KYP_GENERATED_DOC ${CMAKE_BINARY_DIR}/doc)

# The updater's page shows the built-in server address of this build.
configure_file(${KYP_DOC_SOURCE}/kyp-update.1.in ${KYP_GENERATED_DOC}/kyp-update.1 @ONLY)
configure_file(${KYP_DOC_SOURCE}/kyp-station.1.in ${KYP_GENERATED_DOC}/kyp-station.1 @ONLY)
configure_file(${KYP_DOC_SOURCE}/kyp-sim.1 ${KYP_GENERATED_DOC}/kyp-sim.1 COPYONLY)
set(KYP_MAN_PAGES ${KYP_GENERATED_DOC}/kyp-update.1 ${KYP_GENERATED_DOC}/kyp-station.1
                  ${KYP_GENERATED_DOC}/kyp-sim.1)
# kyp-index's page lists the rules of its rules table, written in at build time.
add_custom_command(
  OUTPUT ${KYP_GENERATED_DOC}/kyp-index.1
  COMMAND kyp-index-man ${KYP_DOC_SOURCE}/kyp-index.1.in ${KYP_GENERATED_DOC}/kyp-index.1
  DEPENDS kyp-index-man ${KYP_DOC_SOURCE}/kyp-index.1.in
  VERBATIM)
list(APPEND KYP_MAN_PAGES ${KYP_GENERATED_DOC}/kyp-index.1)

# The changelog's newest entry is the version that the packages carry.
file(STRINGS ${KYP_PACKAGING_SOURCE}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^kyp-update \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for version "
                      "${PROJECT_VERSION}; add one")
endif()

# Man pages and changelogs are installed compressed, as Debian wants them;
# -n keeps names and times out, so the same sources give the same bytes.
set(compressed)
foreach(source ${KYP_MAN_PAGES} ${KYP_PACKAGING_SOURCE}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${KYP_GENERATED_DOC}/${name}.gz
    COMMAND gzip -9 -n -c ${source} > ${KYP_GENERATED_DOC}/${name}.gz
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed ${KYP_GENERATED_DOC}/${name}.gz)
endforeach()
add_custom_target(kyp_compressed_docs ALL DEPENDS ${compressed})

set(sim_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kyp-sim)
set(station_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kyp-station)
set(index_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kyp-index)
foreach(component kyp-update kyp-station kyp-index kyp-sim)
  install(FILES ${KYP_GENERATED_DOC}/${component}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
foreach(component kyp-update kyp-station kyp-index)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/${component}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${KYP_PACKAGING_SOURCE}/copyright
              ${KYP_GENERATED_DOC}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT kyp-update)
install(FILES ${KYP_PACKAGING_SOURCE}/copyright ${KYP_GENERATED_DOC}/changelog.gz
        DESTINATION ${sim_docdir} COMPONENT kyp-sim)
install(FILES ${KYP_PACKAGING_SOURCE}/copyright ${KYP_GENERATED_DOC}/changelog.gz
        DESTINATION ${station_docdir} COMPONENT kyp-station)
install(FILES ${KYP_PACKAGING_SOURCE}/copyright ${KYP_GENERATED_DOC}/changelog.gz
        DESTINATION ${index_docdir} COMPONENT kyp-index)
# The station's systemd unit, installed but not enabled, and the example udev
# rule beside its documentation. Under a prefix the unit lands in
# lib/systemd/system there; the Debian package moves it to /lib/systemd/system,
# where Debian 12 keeps units (cmake/KypUnitToLib.cmake).
install(FILES ${KYP_PACKAGING_SOURCE}/kyp-station.service
        DESTINATION lib/systemd/system COMPONENT kyp-station)
install(FILES ${KYP_PACKAGING_SOURCE}/70-kyp-bench.rules
        DESTINATION ${station_docdir}/examples COMPONENT kyp-station)
