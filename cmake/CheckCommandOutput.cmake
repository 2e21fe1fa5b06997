# cmake "-DCOMMAND=<program;args...>" -DEXPECTED_OUTPUT=<text> [-DEXPECTED_STATUS=<n>] -P CheckCommandOutput.cmake
# Fails unless the command exits with the status (0 by default) and prints exactly the text and a newline.
if(NOT DEFINED EXPECTED_STATUS)
  set(EXPECTED_STATUS 0)
endif()
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL EXPECTED_STATUS OR NOT out STREQUAL "${EXPECTED_OUTPUT}\n")
  message(FATAL_ERROR "${COMMAND}\nexit status ${status} (expected ${EXPECTED_STATUS})\n"
                      "stdout: [${out}] (expected [${EXPECTED_OUTPUT}])\nstderr: ${err}")
endif()
