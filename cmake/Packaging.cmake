# The Debian package. `make package` builds it with CPack into the build folder:
#     sonmira_<version>_<arch>.deb
# holding the program, the two tools with their manual pages, the desktop entry and icon, and
# the demo experiment with its feedback pictures under share/sonmira.
include(GNUInstallDirs)

set(SONMIRA_DATADIR ${CMAKE_INSTALL_DATADIR}/sonmira)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/sonmira.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sonmira.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The program looks for the pictures at ../Images from the experiment's folder, so the two
# folders stay side by side.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo ${PROJECT_SOURCE_DIR}/examples/Images
        DESTINATION ${SONMIRA_DATADIR}
        FILES_MATCHING PATTERN "*.ini" PATTERN "*.wav" PATTERN "*.bmp")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonmira)
set(CPACK_PACKAGE_VENDOR "Sonmira")
set(CPACK_PACKAGE_CONTACT "Sonmira maintainers <maintainers@users.noreply.c-seed-dbd831ff.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "same-different listening test for psychoacoustics")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sonmira plays pairs of sound files to one subject at a time and records whether each\n"
    "pair sounded the same or different, with optional tick or cross feedback. Tests are\n"
    "described by an INI parameter file; answers are appended to a tab-separated results\n"
    "file. sonmira-check verifies an experiment's sounds before a session, and\n"
    "sonmira-report computes hit and false-alarm rates and d' under the differencing and\n"
    "independent-observation models.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The Qt platform plugins and ALSA's pulse plugin are loaded at run time, so no linker
# dependency names them.
set(sonmira_runtime_depends "qt6-qpa-plugins, libasound2-plugins")
find_program(SONMIRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SONMIRA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${sonmira_runtime_depends}")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6, libqt6gui6, libqt6core6, libsndfile1, libportaudio2, ${sonmira_runtime_depends}")
endif()

include(CPack)
