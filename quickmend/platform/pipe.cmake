# The patch pipe between the launcher and its patching process (sequenced-packet socket).
add_library(zarn_platform_pipe STATIC ${CMAKE_CURRENT_LIST_DIR}/pipe.cpp)
target_include_directories(zarn_platform_pipe PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_pipe PRIVATE zarn_warnings)
