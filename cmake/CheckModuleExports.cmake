# cmake -DNM=<nm> -DMODULE=<file> -DEXPECTED=<symbol;...> -P CheckModuleExports.cmake
# Fails unless the module's dynamic symbol table defines exactly the expected symbols.
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${MODULE}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" found "${out}")
list(FILTER found EXCLUDE REGEX "^$")
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports\n  ${found}\nexpected\n  ${expected}")
endif()
