# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every manual page with man's warnings on; any warning fails.
#   -DPAGES=<page;page...>
foreach(page IN LISTS PAGES)
    execute_process(COMMAND man --warnings -l ${page} RESULT_VARIABLE status
                    OUTPUT_QUIET ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "${page} (status ${status}):\n${warnings}")
    endif()
    message(STATUS "${page}: no warnings")
endforeach()
