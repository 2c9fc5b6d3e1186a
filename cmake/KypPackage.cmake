# Debian packages of the three install components (`make deb`, or `cpack -G DEB`
# in the build directory), written to packages/ there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kyp-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kyp-update developers <kyp-update@quorvel.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kyp-update kyp-station kyp-index kyp-sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_KYP-UPDATE_PACKAGE_NAME kyp-update)
set(CPACK_DEBIAN_KYP-UPDATE_PACKAGE_SECTION utils)
# The built-in server is reached over https, verified against the system's roots.
set(CPACK_DEBIAN_KYP-UPDATE_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_COMPONENT_KYP-UPDATE_DESCRIPTION
    "updater for the hazard database and firmware of a KYP
kyp-update brings a hazard database and a firmware image onto a KYP, a
device attached by its USB cable as a serial port. It takes each bundle from
a file next to the updater or downloads the newest release that the update
server publishes, and streams it to the device with a small line protocol.")

set(CPACK_DEBIAN_KYP-STATION_PACKAGE_NAME kyp-station)
set(CPACK_DEBIAN_KYP-STATION_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_KYP-STATION_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_COMPONENT_KYP-STATION_DESCRIPTION
    "service bench that updates every KYP plugged into it
kyp-station watches the USB ports of a bench and brings each KYP plugged
into one of them up to date, side by side with the others: the hazard
database and then the firmware, as kyp-update sends them, with a live
table, plain lines or JSON events, and a summary at the end.")
set(CPACK_DEBIAN_KYP-INDEX_PACKAGE_NAME kyp-index)
set(CPACK_DEBIAN_KYP-INDEX_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_KYP-INDEX_DESCRIPTION
    "make and check the release index of a KYP update server
kyp-index is for whoever publishes updates for kyp-update: it writes a
releases.json for a folder of bundles, and checks one before it goes out,
reading it with the updater's own reader. It shows what every updater will
pick, and finds what would make an update fail or pick the wrong release,
with rule names, compiler-style lines or JSON for CI.")

set(CPACK_DEBIAN_KYP-SIM_PACKAGE_NAME kyp-sim)
set(CPACK_DEBIAN_KYP-SIM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_KYP-SIM_DESCRIPTION
    "simulated KYP on a pseudo-terminal
kyp-sim stands in for a KYP when you develop or test against its upload
protocol: it answers on a pseudo-terminal as the device does, and can be
told to misbehave (delays, refusals, silence, a pulled cable).")

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/KypUnitToLib.cmake)

include(CPack)
