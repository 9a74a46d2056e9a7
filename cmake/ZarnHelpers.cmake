# zarn_add_test(NAME SOURCES files... LIBS targets...): one GoogleTest program, each test case a CTest test.
# GoogleTest is looked for only in a build with tests (the benchmark build has none).
if(ZARN_BUILD_TESTS)
  include(GoogleTest)
  find_package(GTest REQUIRED)
endif()
function(zarn_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/testmain.cpp)
  target_compile_definitions(${name} PRIVATE ZARN_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock zarn_warnings)
  # Tests are named as gtest names them (a table's case by its name generator), never by a printed
  # parameter value, which may hold addresses.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# zarn_add_library(NAME SOURCES files... [DEPS targets...] [PRIVATE_DEPS targets...] [AUTOMOC])
# One static library of the project's own code. Every library includes from the one root quickmend/, so
# an include names the folder a header lives in ("platform/pipe.h", "quickmendui/patching/patchrunner.h").
# The names are collected in the global property ZARN_LIBRARIES (the fuzz build instruments them all).
function(zarn_add_library name)
  cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} zarn_warnings)
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARN_LIBRARIES ${name})
endfunction()

# zarn_add_tests(PREFIX NAMES a b ... LIBS targets...): one test program PREFIX_a_test from a_test.cpp of the
# current folder for each name, each linked with LIBS.
function(zarn_add_tests prefix)
  cmake_parse_arguments(ARG "" "" "NAMES;LIBS" ${ARGN})
  foreach(n ${ARG_NAMES})
    zarn_add_test(${prefix}_${n}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${n}_test.cpp LIBS ${ARG_LIBS})
  endforeach()
endfunction()
