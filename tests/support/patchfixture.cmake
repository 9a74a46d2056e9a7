# Builds complete patches (patch information and bundle parts) from two small trees, with the
# engine's own producing side.
add_library(zarn_test_patch STATIC ${CMAKE_CURRENT_LIST_DIR}/patchfixture.cpp)
target_include_directories(zarn_test_patch PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarn_test_patch PUBLIC quickmend zarn_test_support PRIVATE zarn_warnings)
