# Installs labdesk as a desktop program and packs it as a Debian package with CPack.
include(GNUInstallDirs)

set(LABDESK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(LABDESK_APP_ID io.github.labdesk.Labdesk)

install(TARGETS labdesk labdesk-course RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LABDESK_DATA_DIR}/labdesk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LABDESK_DATA_DIR}/${LABDESK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LABDESK_DATA_DIR}/icons/hicolor/256x256/apps/labdesk.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${LABDESK_DATA_DIR}/icons/hicolor/scalable/apps/labdesk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME labdesk)
set(CPACK_PACKAGE_VENDOR "The labdesk developers")
set(CPACK_PACKAGE_CONTACT "The labdesk developers <labdesk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tutorial for students of a laboratory course")
set(CPACK_PACKAGE_DESCRIPTION
    "labdesk asks for the student's name, initials and assignment number and
then shows the assignment one question at a time. The student types a
response or a note for each question; every response is kept with the
question it answers in plain-text record files (a master file over all
runs, a send file per day and a notes file) that the instructor collects.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the Qt and C++ runtime packages from the linked libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
