# Libraries of the application: one folder under src/, one static library named after it.
# A library exposes only its own folder, as "<name>/file.h", to itself and to whoever links it.
# A library that does not link another cannot include its headers, so every include points
# down the layers or the build fails.

# Makes dir includable as "<prefix>/file.h" for target (and, PUBLIC, for whoever links it).
function(zelk_expose target prefix dir)
  set(stage "${CMAKE_BINARY_DIR}/include/${target}")
  set(link "${stage}/${prefix}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${link}" AND NOT EXISTS "${link}")
    file(CREATE_LINK "${dir}" "${link}" SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${stage}")
  else()
    target_include_directories(${target} PUBLIC "${stage}")
  endif()
endfunction()

# zelk_library(<name> SOURCES ... [USES libs...] [QT components...]): the library of src/<name>.
function(zelk_library name)
  cmake_parse_arguments(L "" "" "SOURCES;USES;PRIVATE_USES" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  zelk_expose(${name} ${name} "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${L_USES} PRIVATE ${L_PRIVATE_USES})
endfunction()
