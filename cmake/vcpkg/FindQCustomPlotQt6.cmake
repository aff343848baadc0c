# SPDX-License-Identifier: GPL-3.0-or-later
# QCustomPlotQt6::QCustomPlotQt6 as Debian's libqcustomplot-dev names it,
# from vcpkg's qcustomplot port (unofficial::qcustomplot::qcustomplot).
# On the module path of the Windows preset only.
find_package(QCustomPlotQt6 CONFIG QUIET)
if(NOT QCustomPlotQt6_FOUND)
  find_package(unofficial-qcustomplot CONFIG QUIET)
  if(unofficial-qcustomplot_FOUND AND NOT TARGET QCustomPlotQt6::QCustomPlotQt6)
    add_library(QCustomPlotQt6::QCustomPlotQt6 INTERFACE IMPORTED)
    target_link_libraries(QCustomPlotQt6::QCustomPlotQt6 INTERFACE unofficial::qcustomplot::qcustomplot)
  endif()
  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(QCustomPlotQt6 REQUIRED_VARS unofficial-qcustomplot_DIR)
endif()
