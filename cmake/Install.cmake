# Install layout and the Debian package.
#
#   cmake --install <build> --prefix /usr       the program, its help, desktop entry and icon
#   cpack --config <build>/CPackConfig.cmake    <build>/racetimer_<version>_<arch>.deb
#
# The program finds its help file by its own path with ".html", so the help file goes into
# the same folder as the executable.

include(GNUInstallDirs)

install(TARGETS racetimer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/racetimer.html DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME racetimer-hilfe.html)
# The office exports' LibreOffice bridge: an installed program finds it among its data.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/src/platform/linux/office/uno_bridge.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/racetimer)
# Real-time priority for the light barrier's thread is the administrator's choice: the README
# says how to put this into /etc/security/limits.d.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/racetimer-limits.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/racetimer)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/racetimer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/gui/icons/racetimer.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME racetimer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "racetimer")
set(CPACK_PACKAGE_CONTACT "racetimer developers <racetimer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Timer for races with individual starts (German user interface)")
set(CPACK_PACKAGE_DESCRIPTION
    "One operator starts competitors one after another by start number and stops them at the\n"
    "finish, by mouse, keys, a typed number or a light barrier on a serial port's DSR line.\n"
    "Two seven-segment clocks show the race clock and the selected competitor's time; a\n"
    "protocol table ranks every finish. The protocol is saved as text, CSV or web page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The SVG icons come through a Qt plugin and the fixed pixel layout needs metric-compatible
# Arial and Courier New: neither shows up in the executable's library list.
set(racetimer_runtime_depends "libqt6svg6 (>= 6.4), fonts-liberation")
find_program(RACETIMER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RACETIMER_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${racetimer_runtime_depends}")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6, libstdc++6, libgcc-s1, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), ${racetimer_runtime_depends}")
endif()
# Office exports, printing: the program runs without them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc, libreoffice-writer, python3-uno, cups")

include(CPack)
