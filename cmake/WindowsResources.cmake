# SPDX-License-Identifier: GPL-3.0-or-later
# movra_windows_resources(TARGET DESCRIPTION text FILE_NAME name.exe)
# links a version resource and the manifest (Common Controls 6, asInvoker,
# per-monitor DPI aware) into a Windows program. Both are configured from
# res/, with project()'s version as their one source.
function(movra_windows_resources target)
  cmake_parse_arguments(R "" "DESCRIPTION;FILE_NAME" "" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/res/${target})
  # 1.0.0.1 as the four numbers of FILEVERSION.
  foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
      set(PROJECT_VERSION_${part} 0)
    endif()
  endforeach()
  set(MOVRA_RC_VERSION
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
  set(MOVRA_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(MOVRA_RC_FILE_NAME "${R_FILE_NAME}")
  set(MOVRA_RC_ASSEMBLY "Movra.${target}")
  set(MOVRA_RC_MANIFEST ${out}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/res/movra.manifest.in ${MOVRA_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/version.rc.in ${out}/version.rc @ONLY)
  target_sources(${target} PRIVATE ${out}/version.rc)
  # The icon and bitmap of res/movra.rc are found by name.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/res)
  # The resource compiler sees no change in a manifest it includes.
  set_property(SOURCE ${out}/version.rc APPEND PROPERTY OBJECT_DEPENDS ${MOVRA_RC_MANIFEST})
endfunction()
