add_library(zarn_platform_fs STATIC ${CMAKE_CURRENT_LIST_DIR}/fs.cpp)
target_include_directories(zarn_platform_fs PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_fs PRIVATE zarn_warnings)
