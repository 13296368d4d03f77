# Windows: the program folder (programs, Qt, MinGW runtime, plugins) and the NSIS installer.
#   zelk-win-deploy     -> ${ZELK_WIN_DEPLOY_DIR} (with zelk-statistik.stamp: version + content hash)
#   zelk-win-installer  -> ${ZELK_WIN_INSTALLER}
#   zelk-win-dist       -> ${CMAKE_BINARY_DIR}/dist/: the installer and the portable Zelk-Statistik.exe
# Further programs of the folder (a console twin, ...) join with
#   set_property(GLOBAL APPEND PROPERTY ZELK_WIN_DEPLOY_TARGETS <target>)
# anywhere in the project. The portable launcher (target zelk-statistik-portable, configured with
# ZELK_WINDOWS_APP_DIR = ${ZELK_WIN_DEPLOY_DIR}, which the windows preset sets) packs this folder
# after it is filled; another name for it can be given with
#   set_property(GLOBAL PROPERTY ZELK_WIN_PORTABLE_TARGET <target>)
set(ZELK_WIN_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy/Zelk-Statistik" CACHE INTERNAL "")
set(ZELK_WIN_DEPLOY_STAMP "${ZELK_WIN_DEPLOY_DIR}/zelk-statistik.stamp" CACHE INTERNAL "")
set(ZELK_WIN_INSTALLER "${CMAKE_BINARY_DIR}/Zelk-Statistik-${PROJECT_VERSION}-Setup.exe" CACHE INTERNAL "")
set_property(GLOBAL APPEND PROPERTY ZELK_WIN_DEPLOY_TARGETS zelk-statistik)

find_program(ZELK_MAKENSIS makensis)
find_program(ZELK_WIN_STRIP x86_64-w64-mingw32-strip)

function(zelk_win_deploy_targets)
  # The console twin zelk-statistik.com lies beside the window program.
  if(TARGET zelk-statistik-console)
    set_property(GLOBAL APPEND PROPERTY ZELK_WIN_DEPLOY_TARGETS zelk-statistik-console)
  endif()
  get_property(targets GLOBAL PROPERTY ZELK_WIN_DEPLOY_TARGETS)
  list(REMOVE_DUPLICATES targets)
  set(programs "")
  foreach(t IN LISTS targets)
    list(APPEND programs "$<TARGET_FILE:${t}>")
  endforeach()
  set(translations "")
  foreach(dir "${ZELK_WIN_QT}/translations" /usr/share/qt6/translations)
    if(NOT translations AND EXISTS "${dir}/qtbase_de.qm")
      set(translations "${dir}/qtbase_de.qm")
    endif()
  endforeach()
  # Lists travel as one argument each, joined with "|".
  string(JOIN "|" programs ${programs})
  # Our SQLite and its driver (cmake/windows-sqlite.cmake) take the place of Qt's driver.
  string(JOIN "|" runtime ${ZELK_WIN_RUNTIME_DLLS} "$<TARGET_FILE:zelk-sqlite3>")
  add_custom_command(OUTPUT "${ZELK_WIN_DEPLOY_STAMP}"
    COMMAND "${CMAKE_COMMAND}" "-DOUT=${ZELK_WIN_DEPLOY_DIR}" "-DPROGRAMS=${programs}"
            "-DQT=${ZELK_WIN_QT}" "-DRUNTIME_DLLS=${runtime}" "-DSTRIP=${ZELK_WIN_STRIP}"
            "-DSQLDRIVER=$<TARGET_FILE:zelk-qsqlite>"
            "-DTRANSLATIONS=${translations}" "-DVERSION=${PROJECT_VERSION}"
            -P "${PROJECT_SOURCE_DIR}/cmake/windows-deploy-run.cmake"
    DEPENDS ${targets} zelk-sqlite3 zelk-qsqlite "${PROJECT_SOURCE_DIR}/cmake/windows-deploy-run.cmake"
    COMMENT "Programmordner für Windows: ${ZELK_WIN_DEPLOY_DIR}"
    VERBATIM)
  add_custom_target(zelk-win-deploy DEPENDS "${ZELK_WIN_DEPLOY_STAMP}")

  if(ZELK_MAKENSIS)
    add_custom_command(OUTPUT "${ZELK_WIN_INSTALLER}"
      COMMAND "${ZELK_MAKENSIS}" -V2 -INPUTCHARSET UTF8 "-DVERSION=${PROJECT_VERSION}"
              "-DAPPDIR=${ZELK_WIN_DEPLOY_DIR}" "-DOUTFILE=${ZELK_WIN_INSTALLER}"
              "-DICON=${PROJECT_SOURCE_DIR}/assets/zelk-statistik.ico"
              "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
      DEPENDS "${ZELK_WIN_DEPLOY_STAMP}" "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
              "${PROJECT_SOURCE_DIR}/assets/zelk-statistik.ico"
      COMMENT "Installer: ${ZELK_WIN_INSTALLER}"
      VERBATIM)
    add_custom_target(zelk-win-installer DEPENDS "${ZELK_WIN_INSTALLER}")
  endif()

  set(dist "${CMAKE_BINARY_DIR}/dist")
  set(copy "")
  set(deps "")
  if(TARGET zelk-win-installer)
    list(APPEND copy COMMAND "${CMAKE_COMMAND}" -E copy "${ZELK_WIN_INSTALLER}" "${dist}/")
    list(APPEND deps zelk-win-installer)
  endif()
  get_property(portable GLOBAL PROPERTY ZELK_WIN_PORTABLE_TARGET)
  if(NOT portable AND TARGET zelk-statistik-portable)
    set(portable zelk-statistik-portable)
  endif()
  if(portable AND TARGET ${portable}-payload)
    add_dependencies(${portable}-payload zelk-win-deploy)
  elseif(portable)
    add_dependencies(${portable} zelk-win-deploy)
  endif()
  if(portable)
    list(APPEND copy COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${portable}>" "${dist}/Zelk-Statistik.exe")
    list(APPEND deps ${portable})
  endif()
  add_custom_target(zelk-win-dist
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${dist}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dist}"
    ${copy}
    COMMENT "Auslieferung: ${dist}"
    VERBATIM)
  if(deps)
    add_dependencies(zelk-win-dist ${deps})
  endif()
endfunction()
# After the whole project is read, so targets added later are in the folder too.
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL zelk_win_deploy_targets)
