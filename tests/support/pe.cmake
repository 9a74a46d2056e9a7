# Builder of small PE files with chosen resources (provider files of the game registration tests).
add_library(zarn_test_pe STATIC ${CMAKE_CURRENT_LIST_DIR}/pebuilder.cpp)
target_include_directories(zarn_test_pe PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarn_test_pe PRIVATE zarn_warnings)
