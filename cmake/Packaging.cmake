# SPDX-License-Identifier: GPL-3.0-or-later
# cpack in a build folder makes the package of that build:
#   Linux:   movra_<version>_amd64.deb (movra, movra-cli, movra-sim, the
#            desktop entry and the icons), its dependencies read from the
#            programs' shared libraries;
#   Windows: movra-<version>-win64.zip, a portable install: bin/movra.exe
#            and bin/movra-cli.exe, each one .exe that needs nothing else.
# The Windows installer is part of the build itself (cmake/Installer.cmake).
set(CPACK_PACKAGE_NAME movra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Movra")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads a grating displacement sensor (length gauge) over Modbus RTU")
set(CPACK_PACKAGE_DESCRIPTION
    "Movra shows the reading of one grating contact displacement sensor on a serial line in large digits\n"
    "and a strip chart, records time-stamped readings to CSV files, zeroes the sensor and changes its\n"
    "address, baud rate and parity. movra-cli does the same for scripts, and movra-sim plays the sensor\n"
    "on a pseudo-terminal.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")  # the pieces above
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME movra-${PROJECT_VERSION}-win64)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  # OpenSSL's and libmosquitto's, which the programs hold (scripts/windows-libraries).
  if(TARGET movra_publish AND EXISTS ${MOVRA_WINDOWS_LIBRARIES}/licenses)
    install(DIRECTORY ${MOVRA_WINDOWS_LIBRARIES}/licenses/ DESTINATION licenses)
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/Installer.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # movra_1.0.0.1_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Movra developers <movra@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's own dialogs and menus in the system's language; English without it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
  include(GNUInstallDirs)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/movra RENAME copyright)
endif()

include(CPack)
