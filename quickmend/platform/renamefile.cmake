# Renaming a file without replacing what may stand at the destination.
add_library(zarn_platform_rename STATIC ${CMAKE_CURRENT_LIST_DIR}/renamefile.cpp)
target_include_directories(zarn_platform_rename PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_rename PUBLIC zarn_platform_fs PRIVATE zarn_warnings)
