# Installation and the Debian package (cpack -G DEB, or the "package" target); on Windows the
# program folder and the installer instead.
if(WIN32)
  include(cmake/windows-deploy.cmake)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS zelk-statistik zelk-statistik-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zelk-statistik.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The program symbol in the sizes drawn so far; configure again when the art changes.
set(ZELK_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size IN LISTS ZELK_ICON_SIZES)
  set(png "${PROJECT_SOURCE_DIR}/assets/icons/${size}.png")
  if(EXISTS "${png}")
    install(FILES "${png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME zelk-statistik.png)
  endif()
endforeach()
foreach(dir "${PROJECT_SOURCE_DIR}/assets" "${PROJECT_SOURCE_DIR}/assets/icons")
  if(EXISTS "${dir}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dir}")
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelk-statistik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelk-Statistik")
set(CPACK_PACKAGE_CONTACT "Zelk-Statistik <zelk-statistik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Statistiken einer Zelk-Control anzeigen und speichern")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Liest Spülungen, Temperaturverlauf und Ereignisprotokoll einer Zelk-Control\n"
    "über ihre HTTP-Schnittstelle, zeigt sie als Diagramme und Liste, speichert sie\n"
    "als PNG, CSV und Sitzungsdatei und findet Steuerungen im lokalen Netzwerk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library packages come from dpkg-shlibdeps; the font and Qt's platform plugins (xcb, wayland,
# offscreen) are loaded at run time. Qt only recommends the plugins, and without them no window opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archive's SQLite driver is a plugin as well; a shared PostgreSQL archive is optional.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, qt6-qpa-plugins, libqt6sql6-sqlite")
# The launcher shows its error boxes with the first of these it finds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog | x11-utils, qt6-translations-l10n, libqt6sql6-psql")
include(CPack)
