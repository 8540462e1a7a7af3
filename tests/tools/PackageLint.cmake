# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and holds it to what Debian and software centres ask of one:
# lintian without errors or warnings, a valid desktop entry and AppStream metadata, and one
# version in the package, its changelog and its AppStream release. Installs nothing.
#   -DCPACK_CONFIG=<build>/CPackConfig.cmake -DWORK_DIR=<scratch> -DSOURCE_DIR=<source>
foreach(tool lintian appstreamcli desktop-file-validate dpkg-parsechangelog)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
        message("skipped: ${tool} not found; scripts/install-deps installs it "
                "(Debian packages lintian, appstream, desktop-file-utils, dpkg-dev)")
        return()
    endif()
endforeach()

set(packages_dir ${WORK_DIR}/packages)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})

function(run_checked what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    message(STATUS "${what}:\n${out}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (status ${status})")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

run_checked("cpack" ${CMAKE_CPACK_COMMAND} -G DEB --config ${CPACK_CONFIG} -B ${packages_dir})
file(GLOB package ${packages_dir}/sonmira_*.deb)
run_checked("dpkg-deb -x" dpkg-deb -x ${package} ${root})

# An override is allowed only with its reason written above it in the overrides file.
run_checked("lintian" ${found_lintian} --fail-on error,warning --display-info ${package})
if(output MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian reports errors or warnings")
endif()

run_checked("desktop-file-validate" ${found_desktop-file-validate}
            ${root}/usr/share/applications/sonmira.desktop)
if(NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate has remarks on the desktop entry")
endif()

file(GLOB metainfo ${root}/usr/share/metainfo/*.metainfo.xml)
list(LENGTH metainfo count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one AppStream metainfo file in /usr/share/metainfo, found ${count}")
endif()
# The whole tree, so that the desktop entry the metadata launches is looked for too.
run_checked("appstreamcli validate-tree" ${found_appstreamcli} validate-tree --no-net ${root})

execute_process(COMMAND dpkg-deb -f ${package} Version OUTPUT_VARIABLE package_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${found_dpkg-parsechangelog} -l ${SOURCE_DIR}/packaging/changelog -S Version
                OUTPUT_VARIABLE changelog_version OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ ${metainfo} metadata)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metadata}")
if(NOT package_version STREQUAL changelog_version OR NOT CMAKE_MATCH_1 STREQUAL package_version)
    message(FATAL_ERROR "versions disagree: package ${package_version}, packaging/changelog "
                        "${changelog_version}, AppStream release ${CMAKE_MATCH_1}")
endif()
