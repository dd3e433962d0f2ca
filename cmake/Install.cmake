# Install layout and the Debian package:
#   bin/                          qr5-service, qr5-cli, qr5-sim
#   lib/qr5-corvex/               libNevoCoInt13.so, found by the program through
#                                 its own location (TNciBinding::Bind)
#   share/locale/<code>/LC_MESSAGES/default.mo  (CatalogueDirectory)
#   share/applications, share/icons, share/mime    desktop entry, icon, file types
set(QR5_INSTALL_LIBRARY_DIR lib/qr5-corvex)

install(TARGETS qr5-sim RUNTIME DESTINATION bin)
install(TARGETS NevoCoInt13 LIBRARY DESTINATION ${QR5_INSTALL_LIBRARY_DIR})
if(QR5_BUILD_GUI)
  install(TARGETS qr5-service qr5-cli RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/qr5-corvex-service.desktop DESTINATION share/applications)
endif()
# The catalogues built by locale/ (none when msgfmt is missing).
install(DIRECTORY ${CMAKE_BINARY_DIR}/locale/ DESTINATION share/locale OPTIONAL
        FILES_MATCHING PATTERN "*.mo" PATTERN "CMakeFiles" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qr5-corvex-service.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qr5-corvex-service.xml DESTINATION share/mime/packages)

set(CPACK_PACKAGE_NAME qr5-service)
set(CPACK_PACKAGE_VENDOR NEVO)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service tool for the QR5-Corvex fence intrusion-detection controller")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects to one QR5-Corvex controller board over a serial line, a modem, TCP/IP or a bridge, shows it live, edits and stores its configuration, reads its event log, uploads applications and firmware. Includes the command-line tool qr5-cli and the board simulator qr5-sim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NEVO <service@nevo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Optional at run time: the desktop menu and the file types need these to be refreshed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
