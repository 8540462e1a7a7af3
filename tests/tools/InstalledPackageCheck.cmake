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

set(expected_files
    usr/bin/sonmira-pairs
    usr/bin/sonmira-check
    usr/bin/sonmira-report
    usr/share/man/man1/sonmira-pairs.1.gz
    usr/share/man/man1/sonmira-check.1.gz
    usr/share/man/man1/sonmira-report.1.gz
    usr/share/applications/sonmira.desktop
    usr/share/icons/hicolor/scalable/apps/sonmira.svg
    usr/share/sonmira/demo/demo.ini
    usr/share/sonmira/Images/Tick.bmp
    usr/share/sonmira/Images/Cross.bmp)
if(EXPECT_PROGRAM)
    list(APPEND expected_files usr/bin/sonmira)
endif()
foreach(file IN LISTS expected_files)
    if(NOT EXISTS ${root}/${file})
        message(FATAL_ERROR "the package does not install /${file}")
    endif()
endforeach()

execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends)
message(STATUS "Depends: ${depends}")
foreach(dependency libsndfile1 libportaudio2 libasound2-plugins)
    if(NOT depends MATCHES "(^|[ ,])${dependency}([ ,(]|$)")
        message(FATAL_ERROR "the package does not depend on ${dependency}: ${depends}")
    endif()
endforeach()

execute_process(COMMAND ${root}/usr/bin/sonmira-check ${root}/usr/share/sonmira/demo/demo.ini
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "installed sonmira-check on the installed demo:\n${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES "Findings: no errors, no warnings")
    message(FATAL_ERROR "the installed demo does not check clean (status ${status})")
endif()
