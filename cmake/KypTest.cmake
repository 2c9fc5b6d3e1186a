include(GoogleTest)

# kyp_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# Builds one GoogleTest program and registers each of its tests with CTest.
# Tests whose suite name begins with "Slow" take minutes by design; they carry
# the label "slow", so that `ctest -LE slow` leaves them out, and a high cost,
# so that a run with them starts them first rather than waiting on them last.
function(kyp_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  set(environment "KYP_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    TEST_FILTER "-Slow*.*"
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT ${environment})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    TEST_FILTER "Slow*.*"
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT ${environment} LABELS slow COST 10000)
endfunction()

# kyp_include_test(<name> TARGET <target> INCLUDE <header> [SEES])
# Checks at test time what a target's sources can include: a small file is
# compiled with the target's include directories, its own and those its
# libraries give it. Without SEES it compiles only where <header> can't be
# found; with SEES only where it can, and the header is then included too.
# The probe asks the compiler with __has_include, so the outcome is a build
# that passes or fails, whatever any compiler's words for a missing file.
function(kyp_include_test name)
  cmake_parse_arguments(T "SEES" "TARGET;INCLUDE" "" ${ARGN})
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/include_probes/${name}.cc)
  if(T_SEES)
    set(content "#if !__has_include(\"${T_INCLUDE}\")\n"
                "#error \"include probe: ${T_INCLUDE} is out of reach\"\n"
                "#endif\n"
                "#include \"${T_INCLUDE}\"\n")
  else()
    set(content "#if __has_include(\"${T_INCLUDE}\")\n"
                "#error \"include probe: ${T_INCLUDE} is within reach\"\n"
                "#endif\n")
  endif()
  string(JOIN "" content ${content})
  file(CONFIGURE OUTPUT ${probe} CONTENT "${content}")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${probe})
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${T_TARGET},INCLUDE_DIRECTORIES>)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK build_dir)
endfunction()
