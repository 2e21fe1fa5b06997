# cmake "-DCOMMAND=<program;args...>" [-DEXPECTED_OUTPUT=<text>] [-DEXPECTED_ERROR=<regex>] [-DEXPECTED_STATUS=<n>]
#       -P CheckCommandOutput.cmake
# Fails unless the command exits with the status (0 by default) and prints exactly the text and a newline on
# stdout (nothing without EXPECTED_OUTPUT), and, with EXPECTED_ERROR, stderr matches that regular expression.
if(NOT DEFINED EXPECTED_STATUS)
  set(EXPECTED_STATUS 0)
endif()
set(expected_out "")
if(DEFINED EXPECTED_OUTPUT)
  set(expected_out "${EXPECTED_OUTPUT}\n")
endif()
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(err_ok TRUE)
if(DEFINED EXPECTED_ERROR AND NOT err MATCHES "${EXPECTED_ERROR}")
  set(err_ok FALSE)
endif()
if(NOT status STREQUAL EXPECTED_STATUS OR NOT out STREQUAL expected_out OR NOT err_ok)
  message(FATAL_ERROR "${COMMAND}\nexit status ${status} (expected ${EXPECTED_STATUS})\n"
                      "stdout: [${out}] (expected [${expected_out}])\nstderr: ${err}"
                      "(expected to match [${EXPECTED_ERROR}])")
endif()
