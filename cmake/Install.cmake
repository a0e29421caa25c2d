# Install.cmake - what `cmake --install` puts where: the program on PATH and, as a link, where
# xscreensaver looks for its hacks; the media pack; the settings sheet's module and builder file;
# the xscreensaver settings XML; the desktop entry for other lockers; the man pages; halcyra-pack
# (installed by media/tool) on PATH; the idle watch's systemd user unit and its autostart entry,
# neither of them enabled.
include(GNUInstallDirs)

# Debian's xscreensaver runs hacks from /usr/libexec/xscreensaver and reads their settings XML
# from /usr/share/xscreensaver/config: the defaults below give exactly those with --prefix /usr.
set(HALCYRA_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
  "Where xscreensaver looks for its hacks (relative to the prefix, or absolute)")
set(HALCYRA_XSCREENSAVER_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
  "Where xscreensaver's settings dialog reads hack descriptions (relative to the prefix, or absolute)")
set(HALCYRA_SCREENSAVER_DESKTOPDIR "${CMAKE_INSTALL_DATADIR}/applications/screensavers" CACHE STRING
  "Where screen lockers read the desktop entries of their screen savers")
# systemd's user units, beside the distribution's own (not under the multiarch library folder).
set(HALCYRA_SYSTEMD_USERUNITDIR "lib/systemd/user" CACHE STRING
  "Where systemd looks for user units (relative to the prefix, or absolute)")
set(HALCYRA_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/halcyra")

# Absolute forms for the man pages.
foreach(dir HALCYRA_INSTALL_DATADIR HALCYRA_XSCREENSAVER_CONFIGDIR HALCYRA_SYSTEMD_USERUNITDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(full "${${dir}}")
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
  string(REPLACE "HALCYRA_" "HALCYRA_FULL_" name "${dir}")
  string(REPLACE "_INSTALL_" "_" name "${name}")
  set(${name} "${full}")
endforeach()
set(HALCYRA_FULL_MODULEDIR "${CMAKE_INSTALL_FULL_LIBDIR}/halcyra")
configure_file(${CMAKE_SOURCE_DIR}/data/halcyra.6 ${CMAKE_BINARY_DIR}/data/halcyra.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/halcyra-pack.1 ${CMAKE_BINARY_DIR}/data/halcyra-pack.1 @ONLY)
set(HALCYRA_FULL_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")
configure_file(${CMAKE_SOURCE_DIR}/data/halcyra-idle.service.in ${CMAKE_BINARY_DIR}/data/halcyra-idle.service @ONLY)

if(TARGET halcyra)
  install(TARGETS halcyra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # One program, two names: a relative link keeps a DESTDIR tree or a moved prefix whole. The
  # paths are worked out at install time, when --prefix may have replaced the configured prefix.
  install(CODE "
    set(hackdir \"${HALCYRA_HACKDIR}\")
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    foreach(dir hackdir bindir)
      if(NOT IS_ABSOLUTE \"\${\${dir}}\")
        set(\${dir} \"\${CMAKE_INSTALL_PREFIX}/\${\${dir}}\")
      endif()
    endforeach()
    file(RELATIVE_PATH target \"\${hackdir}\" \"\${bindir}/halcyra\")
    set(link \"\$ENV{DESTDIR}\${hackdir}/halcyra\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${hackdir}\")
    message(STATUS \"Installing: \${link} -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${hackdir}/halcyra\")
  ")
endif()

if(TARGET halcyra_video_module)
  install(TARGETS halcyra_video_module LIBRARY DESTINATION ${HALCYRA_VIDEO_MODULE_INSTALL_DIR})
endif()

if(TARGET halcyra_sheet_gtk)
  install(TARGETS halcyra_sheet_gtk LIBRARY DESTINATION ${HALCYRA_SHEET_MODULE_INSTALL_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/host/gtk/ConfigureSheet.ui DESTINATION ${HALCYRA_INSTALL_DATADIR})
endif()

if(TARGET halcyra_media_pack)
  install(FILES ${CMAKE_BINARY_DIR}/media.dat DESTINATION ${HALCYRA_INSTALL_DATADIR})
endif()
# The Earth world's pack, when xplanet-images was there to build it from.
if(TARGET halcyra_earth_pack)
  install(FILES ${CMAKE_BINARY_DIR}/earth.dat DESTINATION ${HALCYRA_INSTALL_DATADIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/data/halcyra.xml DESTINATION ${HALCYRA_XSCREENSAVER_CONFIGDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/halcyra.desktop DESTINATION ${HALCYRA_SCREENSAVER_DESKTOPDIR})
install(FILES ${CMAKE_BINARY_DIR}/data/halcyra.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(TARGET halcyra)
  install(FILES ${CMAKE_BINARY_DIR}/data/halcyra-idle.service DESTINATION ${HALCYRA_SYSTEMD_USERUNITDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/data/halcyra-idle.desktop DESTINATION ${HALCYRA_INSTALL_DATADIR})
endif()
if(TARGET halcyra-pack)
  install(FILES ${CMAKE_BINARY_DIR}/data/halcyra-pack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
