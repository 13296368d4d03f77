# cmake -DDIR=<folder> -DOUT=<archive> -P pack.cmake
# Packs the application folder into the tar archive that the Windows launcher carries: files in
# a fixed order with a fixed time, so the same files always give the same archive (and the same
# stamp). OUT is rewritten only when its content changes.
cmake_minimum_required(VERSION 3.25)
if(NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "Anwendungsordner fehlt: ${DIR}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
list(SORT files)
if(NOT "zelk-statistik.exe" IN_LIST files)
  message(FATAL_ERROR "Im Anwendungsordner fehlt zelk-statistik.exe: ${DIR}")
endif()
set(tmp "${OUT}.tmp")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${tmp}" --format=paxr "--mtime=2000-01-01 00:00:00 UTC" -- ${files}
  WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Archiv konnte nicht geschrieben werden: ${OUT}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${tmp}" "${OUT}")
file(REMOVE "${tmp}")
