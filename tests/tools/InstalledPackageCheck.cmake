# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, unpacks it into a scratch root as dpkg would install it, and runs
# the installed sonmira-check on the installed demo experiment.
#   -DCPACK_CONFIG=<build>/CPackConfig.cmake -DWORK_DIR=<scratch> -DEXPECT_PROGRAM=0|1
set(packages_dir ${WORK_DIR}/packages)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CPACK_CONFIG} -B ${packages_dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${out}")
endif()
file(GLOB package ${packages_dir}/sonmira_*.deb)
list(LENGTH package count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one sonmira_*.deb in ${packages_dir}, found ${count}")
endif()
message(STATUS "built ${package}")

execute_process(COMMAND dpkg-deb -x ${package} ${root} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${package} failed (${status})")
endif()

# Exactly these files: a missing one breaks the installed program, a stray one (a results file
# left in the demo, a test program) should not reach users.
set(expected_files
    usr/bin/sonmira-pairs
    usr/bin/sonmira-check
    usr/bin/sonmira-calibrate
    usr/bin/sonmira-verify
    usr/bin/sonmira-demo
    usr/bin/sonmira-report
    usr/share/man/man1/sonmira.1.gz
    usr/share/man/man1/sonmira-pairs.1.gz
    usr/share/man/man1/sonmira-check.1.gz
    usr/share/man/man1/sonmira-calibrate.1.gz
    usr/share/man/man1/sonmira-verify.1.gz
    usr/share/man/man1/sonmira-demo.1.gz
    usr/share/man/man1/sonmira-report.1.gz
    usr/share/applications/sonmira.desktop
    usr/share/icons/hicolor/scalable/apps/sonmira.svg
    usr/share/metainfo/example.c_seed_dbd831ff.sonmira.metainfo.xml
    usr/share/doc/sonmira/copyright
    usr/share/doc/sonmira/changelog.gz
    usr/share/sonmira/demo/demo.ini
    usr/share/sonmira/demo/instructions.txt
    usr/share/sonmira/demo/tone1000.wav
    usr/share/sonmira/demo/tone1010.wav
    usr/share/sonmira/demo/tone1020.wav
    usr/share/sonmira/demo/tone1040.wav
    usr/share/sonmira/Images/Tick.bmp
    usr/share/sonmira/Images/Cross.bmp)
if(EXPECT_PROGRAM)
    list(APPEND expected_files usr/bin/sonmira)
endif()
file(GLOB_RECURSE installed_files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
set(missing ${expected_files})
list(REMOVE_ITEM missing ${installed_files})
set(unexpected ${installed_files})
list(REMOVE_ITEM unexpected ${expected_files})
if(missing)
    message(FATAL_ERROR "the package does not install: ${missing}")
endif()
if(unexpected)
    message(FATAL_ERROR "the package installs files it should not: ${unexpected}")
endif()

execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends)
message(STATUS "Depends: ${depends}")
foreach(dependency libsndfile1 libportaudio2 libasound2-plugins libqt6svg6)
    if(NOT depends MATCHES "(^|[ ,])${dependency}([ ,(]|$)")
        message(FATAL_ERROR "the package does not depend on ${dependency}: ${depends}")
    endif()
endforeach()

# The fonts the windows are laid out for, and Qt's own Wayland plugin.
execute_process(COMMAND dpkg-deb -f ${package} Recommends OUTPUT_VARIABLE recommends
                OUTPUT_STRIP_TRAILING_WHITESPACE)
message(STATUS "Recommends: ${recommends}")
foreach(recommended fonts-liberation2 qt6-wayland)
    if(NOT recommends MATCHES "(^|[ ,])${recommended}([ ,(]|$)")
        message(FATAL_ERROR "the package does not recommend ${recommended}: ${recommends}")
    endif()
endforeach()

# Every program the package installs is named in its description and its AppStream metadata.
execute_process(COMMAND dpkg-deb -f ${package} Description OUTPUT_VARIABLE description)
file(READ ${root}/usr/share/metainfo/example.c_seed_dbd831ff.sonmira.metainfo.xml metainfo)
file(GLOB programs RELATIVE ${root}/usr/bin ${root}/usr/bin/*)
foreach(program IN LISTS programs)
    if(NOT description MATCHES "(^|[ \n])${program}([ ,.]|$)" AND NOT program STREQUAL "sonmira")
        message(FATAL_ERROR "the package description does not name ${program}")
    endif()
    if(NOT metainfo MATCHES "<binary>${program}</binary>")
        message(FATAL_ERROR "the AppStream metadata does not provide ${program}")
    endif()
endforeach()

execute_process(COMMAND ${root}/usr/bin/sonmira-check ${root}/usr/share/sonmira/demo/demo.ini
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "installed sonmira-check on the installed demo:\n${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES "Findings: no errors, no warnings")
    message(FATAL_ERROR "the installed demo does not check clean (status ${status})")
endif()
