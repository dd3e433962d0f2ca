# Install layout and the Debian package:
#   bin/                          qr5-service, qr5-cli, qr5-sim
#   lib/qr5-corvex/               libNevoCoInt13.so, found by the program through
#                                 its own location (TNciBinding::Bind)
#   share/qr5-corvex/locale/<code>/LC_MESSAGES/default.mo  (CatalogueDirectory;
#                                 installed by locale/)
#   share/applications, share/icons, share/mime    desktop entry, icon, file types
#   share/man/man1/               the programs' manual pages, from their --help
#   share/doc/qr5-service/        copyright, changelog.gz
set(QR5_INSTALL_LIBRARY_DIR lib/qr5-corvex)
set(QR5_INSTALL_DOC_DIR share/doc/qr5-service)

install(TARGETS qr5-sim RUNTIME DESTINATION bin)
install(TARGETS NevoCoInt13 LIBRARY DESTINATION ${QR5_INSTALL_LIBRARY_DIR})
if(QR5_BUILD_GUI)
  install(TARGETS qr5-service qr5-cli RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/qr5-corvex-service.desktop DESTINATION share/applications)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qr5-corvex-service.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qr5-corvex-service.xml DESTINATION share/mime/packages)

# The changelog's newest entry is the version the package carries.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^qr5-service \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: ${_changelog_top}")
endif()
set(_doc ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${_doc}/changelog
  COMMAND gzip -9nf ${_doc}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(qr5_changelog ALL DEPENDS ${_doc}/changelog.gz)
install(FILES ${_doc}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${QR5_INSTALL_DOC_DIR})

# Manual pages from each program's English --help. Sanitized builds leave them
# out: their programs are for the tests, not for installing. help2man drops
# LANGUAGE and runs the program under LC_ALL=--locale, which is where the
# program takes its language from (the machine need not have that locale);
# the texts come from the English catalogue.
find_program(QR5_HELP2MAN help2man)
if(QR5_HELP2MAN AND NOT QR5_ASAN AND NOT QR5_TSAN AND NOT QR5_FUZZ)
  set(_man_pages qr5-sim "simulator of the QR5-Corvex controller board for tests and training")
  if(QR5_BUILD_GUI)
    list(APPEND _man_pages qr5-service "service tool for the QR5-Corvex fence intrusion-detection controller"
                           qr5-cli "command-line companion of QR5-Corvex Service")
  endif()
  set(_man ${CMAKE_BINARY_DIR}/man)
  set(_pages)
  while(_man_pages)
    list(POP_FRONT _man_pages program summary)
    add_custom_command(OUTPUT ${_man}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_man}
      COMMAND ${CMAKE_COMMAND} -E env LANGUAGE=en LC_ALL=C.UTF-8
              ${QR5_HELP2MAN} --locale=en_US.UTF-8 --no-info --section=1 --version-string=${PROJECT_VERSION}
              --name=${summary} --output=${_man}/${program}.1 $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${_man}/${program}.1
      DEPENDS ${program} qr5_catalogues ${CMAKE_BINARY_DIR}/locale/en/LC_MESSAGES/default.mo VERBATIM
      COMMENT "Manual page ${program}.1")
    list(APPEND _pages ${_man}/${program}.1.gz)
  endwhile()
  add_custom_target(qr5_man_pages ALL DEPENDS ${_pages})
  install(FILES ${_pages} DESTINATION share/man/man1)
endif()

set(CPACK_PACKAGE_NAME qr5-service)
set(CPACK_PACKAGE_VENDOR NEVO)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service tool for the QR5-Corvex fence intrusion-detection controller")
# Debian shows the description as it is: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Connects to one QR5-Corvex controller board over a serial line, a modem,\n"
    "TCP/IP or a bridge, shows it live, edits and stores its configuration,\n"
    "reads its event log, uploads applications and firmware. Includes the\n"
    "command-line tool qr5-cli and the board simulator qr5-sim.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NEVO <service@nevo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Optional at run time: the desktop menu and the file types need these to be refreshed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_STRIP_FILES ON)
# CPack adds maintainer scripts that run ldconfig for any library under
# /usr/lib; ours is private to the program (lib/qr5-corvex, loaded by path),
# so the package is rebuilt without them.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)
include(CPack)
