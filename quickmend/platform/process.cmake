# Starting helper programs with an argument vector (no shell) and reading their output.
add_library(zarn_platform_process STATIC
  ${CMAKE_CURRENT_LIST_DIR}/spawn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatetemp.cpp)
target_include_directories(zarn_platform_process PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_process PRIVATE zarn_warnings)
