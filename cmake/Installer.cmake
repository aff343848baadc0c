# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer, packages/movra-<version>-setup.exe, made with NSIS
# (Debian's nsis: makensis) from cmake/movra.nsi.in, of movra.exe and
# movra-cli.exe stripped of their debugging information. Part of the
# build where makensis is found.
find_program(MOVRA_MAKENSIS makensis)
if(NOT MOVRA_MAKENSIS)
  message(STATUS "makensis not found: no installer (Debian's nsis)")
  return()
endif()
set(dir ${CMAKE_BINARY_DIR}/installer)
set(setup ${CMAKE_BINARY_DIR}/packages/movra-${PROJECT_VERSION}-setup.exe)
configure_file(${CMAKE_CURRENT_LIST_DIR}/movra.nsi.in ${dir}/movra.nsi @ONLY)
# OpenSSL's and libmosquitto's licences go with the programs that hold them.
set(licenses)
if(TARGET movra_publish AND EXISTS ${MOVRA_WINDOWS_LIBRARIES}/licenses)
  set(licenses -DMOVRA_LICENSES=${MOVRA_WINDOWS_LIBRARIES}/licenses)
endif()
add_custom_command(
  OUTPUT ${setup}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
  COMMAND ${CMAKE_STRIP} -o ${dir}/movra.exe $<TARGET_FILE:movra>
  COMMAND ${CMAKE_STRIP} -o ${dir}/movra-cli.exe $<TARGET_FILE:movra-cli>
  COMMAND ${MOVRA_MAKENSIS} -V2 -DMOVRA_EXE=${dir}/movra.exe -DMOVRA_CLI_EXE=${dir}/movra-cli.exe
          -DMOVRA_LICENSE=${PROJECT_SOURCE_DIR}/LICENSE ${licenses} -DOUTFILE=${setup} ${dir}/movra.nsi
  DEPENDS movra movra-cli ${dir}/movra.nsi ${PROJECT_SOURCE_DIR}/res/movra.ico ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Making movra-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${setup})
