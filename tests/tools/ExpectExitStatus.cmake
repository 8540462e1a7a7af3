# SPDX-License-Identifier: GPL-3.0-or-later
# Runs PROGRAM with ARGUMENTS (a ;-list) and fails unless it exits with EXPECTED_STATUS.
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL EXPECTED_STATUS)
    message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} exited with ${status}, expected "
                        "${EXPECTED_STATUS}\n${out}${err}")
endif()
