# XDG folders in place of the shell's known folders (game registration layer).
add_library(zarn_platform_knownfolders STATIC ${CMAKE_CURRENT_LIST_DIR}/knownfolders.cpp)
target_include_directories(zarn_platform_knownfolders PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_knownfolders PUBLIC zarn_platform_widepath PRIVATE zarn_warnings)
