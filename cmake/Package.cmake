# The Debian package (cpack -G DEB in a Linux build folder, or scripts/release.sh): the programs,
# their desktop entry, file types, icons, man pages and completion, as `cmake --install` puts
# them, under /usr; the dependencies are read off the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME z9tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Z9Tool developers <z9tool@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for the Z9 welding control unit")
# The long description below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Finds the Z9 welding control on its USB serial port, identifies it, and reads
and writes its EEPROM: the 14 welding jobs, job files (*.z9j) and whole-unit
backups (*.z9b). Contains the desktop program z9tool, the command-line client
z9ctl and the simulated unit z9sim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in German, when the package is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")

# Debian's documentation files: copyright, the changelog (compressed), how to reach the port.
set(z9_deb_doc ${CMAKE_BINARY_DIR}/deb-doc)
file(MAKE_DIRECTORY ${z9_deb_doc})
add_custom_command(OUTPUT ${z9_deb_doc}/changelog.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${z9_deb_doc}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
# Man pages are installed compressed, as Debian's policy wants them.
set(z9_man_pages)
foreach(page z9ctl.1 z9tool.1 z9sim.1)
    add_custom_command(OUTPUT ${z9_deb_doc}/${page}.gz
        COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/resources/man/${page} > ${z9_deb_doc}/${page}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page} VERBATIM)
    list(APPEND z9_man_pages ${z9_deb_doc}/${page}.gz)
endforeach()
install(FILES ${z9_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(z9_deb_doc ALL DEPENDS ${z9_deb_doc}/changelog.gz ${z9_man_pages})
install(FILES packaging/debian/copyright packaging/debian/README.Debian ${z9_deb_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/z9tool)

include(CPack)
