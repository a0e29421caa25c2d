# Install rules: the program where xscreensaver looks for its hacks and on PATH, the media pack,
# the settings sheet, the xscreensaver settings XML, the desktop entry and the man page.
include(GNUInstallDirs)

set(HALCYRA_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
  "Where xscreensaver looks for its hacks (relative to the prefix)")
set(HALCYRA_XSCREENSAVER_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
  "Where xscreensaver's settings dialog reads its hack descriptions (relative to the prefix)")

if(TARGET halcyra)
  install(TARGETS halcyra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS halcyra RUNTIME DESTINATION ${HALCYRA_HACKDIR})
endif()
