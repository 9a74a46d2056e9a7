# Starting the patching process, as the user or elevated through pkexec.
add_library(zarn_platform_elevate STATIC ${CMAKE_CURRENT_LIST_DIR}/elevate.cpp)
target_include_directories(zarn_platform_elevate PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_elevate PUBLIC Threads::Threads PRIVATE zarn_warnings)
