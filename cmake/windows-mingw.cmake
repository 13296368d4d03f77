# Cross build for Windows (64 bit) with MinGW-w64 and the Qt that scripts/build-windows keeps in its
# cache. ZELK_WIN_QT names that Qt (cache variable or environment); scripts/build-windows and
# scripts/test pass it. Programs built here run under Wine: the tests through the emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix thread model: std::thread and std::mutex need it, and the cross Qt is built with it.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT ZELK_WIN_QT AND DEFINED ENV{ZELK_WIN_QT})
  set(ZELK_WIN_QT "$ENV{ZELK_WIN_QT}")
endif()
if(NOT ZELK_WIN_QT OR NOT EXISTS "${ZELK_WIN_QT}/lib/cmake/Qt6/Qt6Config.cmake")
  message(FATAL_ERROR "Kein Qt für Windows gefunden (ZELK_WIN_QT=\"${ZELK_WIN_QT}\"). "
                      "scripts/build-windows --nur-qt baut es und gibt seinen Ordner aus.")
endif()
set(ZELK_WIN_QT "${ZELK_WIN_QT}" CACHE PATH "Qt for Windows (from scripts/build-windows)")
# CMake's compiler checks read this file again in their own projects: they find it there.
set(ENV{ZELK_WIN_QT} "${ZELK_WIN_QT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELK_WIN_QT)

# Only the MinGW sysroot and the cross Qt, never the machine's own libraries; Qt finds its host
# tools (moc, rcc, uic) through QT_HOST_PATH.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${ZELK_WIN_QT}")
set(CMAKE_PREFIX_PATH "${ZELK_WIN_QT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Where the MinGW runtime DLLs lie (libstdc++, libgcc_s, winpthread): found by the compiler itself.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW-Laufzeitbibliothek ${dll} nicht gefunden.")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  get_filename_component(dir "${dir}" REALPATH)
  list(APPEND ZELK_WIN_RUNTIME_DIRS "${dir}")
  list(APPEND ZELK_WIN_RUNTIME_DLLS "${path}")
endforeach()
list(REMOVE_DUPLICATES ZELK_WIN_RUNTIME_DIRS)

# Tests and other built programs run under Wine, each build folder with its own Wine prefix.
get_filename_component(ZELK_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZELK_WINE_RUN}" --prefix "${CMAKE_BINARY_DIR}/wine")
foreach(dir "${ZELK_WIN_QT}/bin" ${ZELK_WIN_RUNTIME_DIRS})
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --path "${dir}")
endforeach()
