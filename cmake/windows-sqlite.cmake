# Windows: SQLite as sqlite3.dll and Qt's SQLite driver (sqldrivers/qsqlite.dll) built against it,
# from the sources scripts/windows/sqlite.sh puts into ZELK_WIN_SQLITE (cache variable or
# environment). The cross Qt's own driver carries a private copy of SQLite that nothing else can
# reach; with one shared library the archive's busy and progress handlers act on the very SQLite
# under the driver's connection. Both land in the program folder instead of Qt's driver; the
# tests find them through WINEPATH and QT_PLUGIN_PATH.
#   SQLite::SQLite3     the library, for whoever calls SQLite itself (the archive)
#   zelk-qsqlite        the driver plugin
if(NOT ZELK_WIN_SQLITE AND DEFINED ENV{ZELK_WIN_SQLITE})
  set(ZELK_WIN_SQLITE "$ENV{ZELK_WIN_SQLITE}")
endif()
if(NOT ZELK_WIN_SQLITE OR NOT EXISTS "${ZELK_WIN_SQLITE}/sqlite3.c"
   OR NOT EXISTS "${ZELK_WIN_SQLITE}/qsqlite/qsql_sqlite.cpp")
  message(FATAL_ERROR "Keine SQLite-Quellen für Windows gefunden (ZELK_WIN_SQLITE=\"${ZELK_WIN_SQLITE}\"). "
                      "scripts/build-windows und ZELK_PRESET=windows scripts/test legen sie an.")
endif()
set(ZELK_WIN_SQLITE "${ZELK_WIN_SQLITE}" CACHE PATH "SQLite and Qt's SQLite driver sources for Windows")
enable_language(C)

set(ZELK_WIN_SQLITE_DIR "${CMAKE_BINARY_DIR}/sqlite")
set(ZELK_WIN_PLUGIN_DIR "${CMAKE_BINARY_DIR}/plugins")

# What Qt's bundled SQLite is built with on Windows, exported as a DLL.
add_library(zelk-sqlite3 SHARED "${ZELK_WIN_SQLITE}/sqlite3.c")
target_compile_definitions(zelk-sqlite3 PRIVATE
  "SQLITE_API=__declspec(dllexport)" SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3
  SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS5 SQLITE_ENABLE_JSON1 SQLITE_ENABLE_RTREE
  SQLITE_OMIT_COMPLETE SQLITE_OMIT_LOAD_EXTENSION)
# Foreign code: its warnings are not ours to fix.
target_compile_options(zelk-sqlite3 PRIVATE -w)
target_include_directories(zelk-sqlite3 INTERFACE "${ZELK_WIN_SQLITE}")
set_target_properties(zelk-sqlite3 PROPERTIES OUTPUT_NAME sqlite3 PREFIX "" IMPORT_PREFIX "lib" AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY "${ZELK_WIN_SQLITE_DIR}")
add_library(SQLite::SQLite3 ALIAS zelk-sqlite3)

# Qt's driver, unchanged, plus an export that names the SQLite it calls.
set(driver "${ZELK_WIN_SQLITE}/qsqlite")
add_library(zelk-qsqlite MODULE "${driver}/qsql_sqlite.cpp" "${driver}/qsql_sqlite_p.h" "${driver}/smain.cpp"
  "${PROJECT_SOURCE_DIR}/packaging/windows/qsqlite-shared.cpp")
set_source_files_properties("${driver}/qsql_sqlite.cpp" "${driver}/smain.cpp" PROPERTIES COMPILE_OPTIONS -w)
target_compile_definitions(zelk-qsqlite PRIVATE QT_PLUGIN QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
target_link_libraries(zelk-qsqlite PRIVATE Qt6::Core Qt6::CorePrivate Qt6::Sql Qt6::SqlPrivate zelk-sqlite3)
set_target_properties(zelk-qsqlite PROPERTIES OUTPUT_NAME qsqlite PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY "${ZELK_WIN_PLUGIN_DIR}/sqldrivers"
  RUNTIME_OUTPUT_DIRECTORY "${ZELK_WIN_PLUGIN_DIR}/sqldrivers")

# The archive calls it (a normal variable: option() of the same name keeps it).
set(ZELK_SQLITE_API ON)

# Built programs run under Wine with the shared SQLite on their path.
list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --path "${ZELK_WIN_SQLITE_DIR}")
