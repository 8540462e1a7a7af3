# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package. `make package` builds it with CPack into build-program/:
#     sonmira_<version>_<arch>.deb
# holding the program, its demo launcher and the three tools with their manual pages, the desktop
# entry, icon and AppStream metadata, the demo experiment with its feedback pictures under
# share/sonmira, and the copyright file and changelog Debian asks for.

set(SONMIRA_DATADIR ${CMAKE_INSTALL_DATADIR}/sonmira)
set(SONMIRA_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/sonmira)

# The launcher finds the program and the demo from its own place: keep bin and share together.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/sonmira-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sonmira.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/example.c_seed_dbd831ff.sonmira.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${SONMIRA_DOCDIR})
# A native package's changelog, compressed without a time stamp as Debian ships it.
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(sonmira_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${SONMIRA_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sonmira.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The program looks for the pictures at ../Images from the experiment's folder, so the two
# folders stay side by side.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo ${PROJECT_SOURCE_DIR}/examples/Images
        DESTINATION ${SONMIRA_DATADIR}
        FILES_MATCHING PATTERN "*.ini" PATTERN "*.txt" PATTERN "*.wav" PATTERN "*.bmp")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonmira)
set(CPACK_PACKAGE_VENDOR "Sonmira")
set(CPACK_PACKAGE_CONTACT "Sonmira maintainers <maintainers@users.noreply.c-seed-dbd831ff.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "same-different listening test for psychoacoustics")
# Debian shows each line indented by one blank: at most 79 characters here.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sonmira plays pairs of sound files to one subject at a time and records\n"
    "whether each pair sounded the same or different, with optional tick or cross\n"
    "feedback. Tests are described by an INI parameter file; answers are appended\n"
    "to a tab-separated results file. sonmira-demo runs the bundled demo\n"
    "experiment in a folder of the user's own. sonmira-pairs writes the parameter\n"
    "file of a design, sonmira-calibrate plays the calibration tone and records\n"
    "the output's level, sonmira-check verifies an experiment's sounds and output\n"
    "before a session, sonmira-verify plays the experiment through its output and\n"
    "proves that every sound and gap arrives exact, and sonmira-report computes hit\n"
    "and false-alarm rates and d' under the differencing and independent-observation\n"
    "models.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The windows are drawn in Liberation Sans, whose metrics the layout was made for (with a
# fallback font "Results file:" touches its box); without Qt's Wayland plugin a Wayland
# desktop runs the program through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")

# The Qt platform plugins and ALSA's pulse plugin are loaded at run time, so no linker
# dependency names them.
set(sonmira_runtime_depends "qt6-qpa-plugins, libasound2-plugins")
find_program(SONMIRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SONMIRA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${sonmira_runtime_depends}")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6, libqt6gui6, libqt6svg6, libqt6core6, libsndfile1, libportaudio2, libssl3, ${sonmira_runtime_depends}")
endif()

include(CPack)
