# Windows resources of an executable: the program icon, version information and the manifest
# (assets/windows). Used only when building for Windows.

# zelk_windows_resources(<target> FILE <file name> DESCRIPTION <text> [EXTRA <resource lines>])
function(zelk_windows_resources target)
  cmake_parse_arguments(R "" "FILE;DESCRIPTION;EXTRA" "" ${ARGN})
  set(ZELK_RC_FILE "${R_FILE}")
  set(ZELK_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(ZELK_RC_EXTRA "${R_EXTRA}")
  set(ZELK_RC_ICON "${PROJECT_SOURCE_DIR}/assets/zelk-statistik.ico")
  set(ZELK_RC_MANIFEST "${PROJECT_SOURCE_DIR}/assets/windows/zelk-statistik.manifest")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/assets/windows/zelk-statistik.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_source_files_properties("${rc}" PROPERTIES
    OBJECT_DEPENDS "${ZELK_RC_ICON};${ZELK_RC_MANIFEST}")
endfunction()
