# Installing and packaging the Linux programs.
#
#   cmake --install build/default --prefix /usr/local   zor-setup and zor-pack in bin/, setup's
#                                                      Wayland dialog module in lib/zor-setup/,
#                                                      their manual pages in share/man/man1/,
#                                                      README, copyright and changelog in
#                                                      share/doc/zor-setup/
#   cpack --preset default                             build/packages: a .deb and a .tar.gz
#
# The .deb depends on the libraries the programs link (found by
# dpkg-shlibdeps, ZorDebDepends.cmake beside this file) and on the Qt platform
# plugins that setup needs to open its windows on X11 and on Wayland, which no library
# dependency brings in. It recommends Qt's translations. It passes lintian
# (tests/package/check_lintian.sh).
#
# The same sources make the same packages: the programs name no build or
# source folder (see the top-level CMakeLists.txt), and every file in the
# packages carries the time of the sources (SOURCE_DATE_EPOCH, else the time
# of the last commit), which CPack takes from the environment as it packs.

include(GNUInstallDirs)

install(TARGETS zor-setup zor-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Setup loads its Wayland dialog module from ../lib/zor-setup beside bin/.
install(TARGETS zor-wayland-dialogs LIBRARY DESTINATION lib/zor-setup)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zor-setup)
include(ZorPackageDocs)

set(CPACK_PACKAGE_NAME zor-setup)
set(CPACK_PACKAGE_VENDOR "The ZOR Team")
set(CPACK_PACKAGE_CONTACT "The ZOR Team <team@zor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZOR setup program and payload packer")
# The lines of the extended description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
zor-setup installs ZOR from the folder that holds its three compressed files:
it asks for the install folder, expands the files into it and starts the
installed program, a Windows program through Wine.

zor-pack makes those compressed files.]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries' packages are added as cpack stages the files.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb/ZorDebDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# The dialog's fonts; Qt's translations, which give the boxes' buttons and
# the folder picker the user's language (without them they are English);
# wine starts a Windows ZOR.exe, xdg-open any other file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, xdg-utils")

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/ZorCPackProject.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
# Read by cpack as it packs: the time of the sources for every file.
set(SOURCE_DIR "@PROJECT_SOURCE_DIR@")
include("@PROJECT_SOURCE_DIR@/cmake/ZorSourceDateEpoch.cmake")
set(ENV{SOURCE_DATE_EPOCH} ${ZOR_SOURCE_DATE_EPOCH})
]] @ONLY)

include(CPack)
