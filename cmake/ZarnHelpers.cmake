# zarn_include_fragments(): includes every *.cmake file of the current folder, in name order.
# Folders shared by several areas (the platform layer, the launcher) keep one fragment per area.
function(zarn_include_fragments)
  file(GLOB fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT fragments)
  foreach(f ${fragments})
    include(${f})
  endforeach()
endfunction()

# zarn_add_test(NAME SOURCES files... LIBS targets...): one GoogleTest program, each test case a CTest test.
include(GoogleTest)
find_package(GTest REQUIRED)
function(zarn_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/testmain.cpp)
  target_compile_definitions(${name} PRIVATE ZARN_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock zarn_warnings)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# zarn_add_test_folder(PREFIX LIBS targets...): one test program per *_test.cpp file of the current folder.
function(zarn_add_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    zarn_add_test(${prefix}_${name} SOURCES ${src} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
