# Helpers shared by every folder's CMakeLists.

set(KX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Where plug-in modules are built; the stand-in host program loads them from here by default.
set(KX_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)

# kx_add_test_suite(<name> DIR <folder> LIBS <libs...> [LABELS <labels...>])
# One GoogleTest program from every *.cpp in <folder>; each test runs in a process of its own under CTest,
# so process-wide state (first-failure flags, the log's switches) starts fresh for every test.
# A fuzz build declares the program (so a folder's later settings of it still apply) but neither builds nor runs it.
function(kx_add_test_suite name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(KX_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${sources})
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS "${ARG_LABELS}")
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY KX_TSAN_SUITES ${name})
  endif()
endfunction()

# The target `tsan_tests` builds the suites labelled "tsan": the ThreadSanitizer build needs no others.
function(kx_add_tsan_target)
  get_property(suites GLOBAL PROPERTY KX_TSAN_SUITES)
  add_custom_target(tsan_tests DEPENDS ${suites})
endfunction()

# kx_add_static_library(<name> DIRS <folders...> INCLUDE <folder> LIBS <libs...>)
# A position-independent static library from every *.cpp in the folders; it is compiled into each module that
# uses it, so each module keeps its own copy of the library's statics.
function(kx_add_static_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;INCLUDE;LIBS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# kx_add_plugin_module(<name> DIRS <folders...> EXPORTS <symbols...> [LIBS <libs...>] [OUTPUT_DIR <dir>])
# A plug-in module "<name>.so" from every *.cpp in the folders, built as a deliverable DLL would be: hidden
# visibility, static libraries' symbols kept local (each module keeps its own copy of their statics), and only
# the listed entry points exported. Modules go to the build's plug-in folder unless OUTPUT_DIR says otherwise.
# A test "<name>_exports" checks that the module exports exactly those symbols.
function(kx_add_plugin_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "DIRS;EXPORTS;LIBS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${KX_PLUGIN_DIR})
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} MODULE ${sources})
  target_link_libraries(${name} PRIVATE hoststub ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})

  list(JOIN ARG_EXPORTS "; " symbols)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(WRITE ${map} "{\n  global: ${symbols};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${map})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})

  add_test(NAME ${name}_exports
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${name}> "-DEXPECTED=${ARG_EXPORTS}"
                   -P ${KX_CMAKE_DIR}/CheckModuleExports.cmake)
endfunction()

# kx_add_benchmark(<name> SOURCES <files...> LIBS <libs...>)
# A Google Benchmark program. The tests build it so it cannot rot; its numbers come from a release build. What
# benchmarks share lies in Core/benchmarks.
function(kx_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(KX_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Core/benchmarks)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# kx_add_fuzz_target(<name> SOURCES <files...> LIBS <libs...> [SEEDS <script>])
# A libFuzzer program (LLVMFuzzerTestOneInput), made only in a fuzz build: scripts/fuzz configures build/fuzz with
# clang and -DKX_FUZZ=ON, builds the target `fuzz_targets` and runs `ctest -L fuzz`. <script> runs at build time
# with a folder to fill with seed inputs (files made by real tools). The CTest "fuzz_<name>" fuzzes for
# KX_FUZZ_SECONDS over those seeds; a crash, leak, sanitizer report or an input slower than 10 s fails it.
# To add one: a source beside the library's tests (e.g. Core/fuzz/x_fuzz.cpp) and one call in that library's
# CMakeLists.txt; outside a fuzz build the call does nothing.
function(kx_add_fuzz_target name)
  if(NOT KX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/Core/fuzz/leak_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY KX_FUZZ_TARGETS ${name})

  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  if(ARG_SEEDS)
    add_custom_command(OUTPUT ${seeds}/.made
                       COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
                       COMMAND ${ARG_SEEDS} ${seeds}
                       COMMAND ${CMAKE_COMMAND} -E touch ${seeds}/.made
                       DEPENDS ${ARG_SEEDS} VERBATIM)
    add_custom_target(${name}_seeds DEPENDS ${seeds}/.made)
    add_dependencies(${name} ${name}_seeds)
  else()
    file(MAKE_DIRECTORY ${seeds})
  endif()
  file(MAKE_DIRECTORY ${corpus})
  # Inputs that once failed, kept in fuzz/regressions/<target>, join the starting corpus of every run.
  set(regressions ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name})
  if(NOT EXISTS ${regressions})
    set(regressions "")
  endif()
  # New inputs go to the corpus folder; stderr of the code under test is closed (the log would flood it), while
  # libFuzzer's and the sanitizers' reports still appear. The leak checker skips what Core/fuzz/leak_suppressions.cpp
  # lists.
  add_test(NAME fuzz_${name}
           COMMAND ${name} -max_total_time=${KX_FUZZ_SECONDS} -timeout=10 -close_fd_mask=3 -print_final_stats=1
                   ${corpus} ${seeds} ${regressions})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

# The target `fuzz_targets` builds every fuzz target of the build.
function(kx_add_fuzz_group)
  get_property(targets GLOBAL PROPERTY KX_FUZZ_TARGETS)
  add_custom_target(fuzz_targets DEPENDS ${targets})
endfunction()
