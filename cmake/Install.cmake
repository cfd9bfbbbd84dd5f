# Install layout and the Debian package.
#
#   cmake --install <build> --prefix /usr       the program, its help, desktop entry and icon
#   cpack --config <build>/CPackConfig.cmake    <build>/racetimer_<version>_<arch>.deb
#
# Only programs go into bin/: the operator's manual lies with the program's data, where the
# program looks for it when it is not beside it.

include(GNUInstallDirs)

set(RACETIMER_PACKAGE_MAINTAINER "racetimer developers <racetimer@example.org>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")
# The Debian revision of this version; the package's changelog names it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

install(TARGETS racetimer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/racetimer.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/racetimer RENAME racetimer-hilfe.html)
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

# What Debian expects of every package: the copyright file, the changelog and the manual pages,
# compressed the reproducible way (gzip -9n: no name, no time stamp).
set(racetimer_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${racetimer_packaging_dir}/copyright
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${racetimer_packaging_dir}/changelog
               @ONLY)
function(racetimer_gzip source target)
    execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
endfunction()
racetimer_gzip(${racetimer_packaging_dir}/changelog
               ${racetimer_packaging_dir}/changelog.Debian.gz)
file(MAKE_DIRECTORY ${racetimer_packaging_dir}/man/de)
racetimer_gzip(${PROJECT_SOURCE_DIR}/packaging/man/racetimer.1
               ${racetimer_packaging_dir}/man/racetimer.1.gz)
racetimer_gzip(${PROJECT_SOURCE_DIR}/packaging/man/racetimer.de.1
               ${racetimer_packaging_dir}/man/de/racetimer.1.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/man/racetimer.1
             ${PROJECT_SOURCE_DIR}/packaging/man/racetimer.de.1)
install(FILES ${racetimer_packaging_dir}/copyright ${racetimer_packaging_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME racetimer)
install(FILES ${racetimer_packaging_dir}/man/racetimer.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${racetimer_packaging_dir}/man/de/racetimer.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME racetimer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "racetimer")
set(CPACK_PACKAGE_CONTACT "${RACETIMER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RACETIMER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Timer for races with individual starts (German user interface)")
# Debian shows the description in 80 columns: no line of it may be longer.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "One operator starts competitors one after another by start number and\n"
    "stops them at the finish, by mouse, keys, a typed number or a light\n"
    "barrier on a serial port's DSR line. Two seven-segment clocks show the\n"
    "race clock and the selected competitor's time; a protocol table ranks\n"
    "every finish. The protocol is saved as text, CSV or web page, printed,\n"
    "and handed to LibreOffice Writer and Calc.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The SVG icons come through a Qt plugin, the fixed pixel layout needs metric-compatible
# Arial and Courier New, and Qt's own dialogs and buttons speak German through Qt's
# translations: none of them shows up in the executable's library list.
set(racetimer_runtime_depends "libqt6svg6 (>= 6.4), fonts-liberation, qt6-translations-l10n")
find_program(RACETIMER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RACETIMER_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${racetimer_runtime_depends}")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6, libstdc++6, libgcc-s1, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), libqt6dbus6 (>= 6.4), libqt6network6 (>= 6.4), libqt6httpserver6 (>= 6.4), libqt6websockets6 (>= 6.4), libqrencode4, ${racetimer_runtime_depends}")
endif()
# RealtimeKit gives the light barrier's thread real-time priority without a limits file; the
# program runs without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "rtkit")
# Office exports, printing: the program runs without them. The office bridge is a Python 3
# script.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc, libreoffice-writer, python3, python3-uno, cups")

include(CPack)
