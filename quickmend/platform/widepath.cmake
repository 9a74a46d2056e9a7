# Wide texts and paths at the boundary to the file system (game registration layer).
add_library(zarn_platform_widepath STATIC ${CMAKE_CURRENT_LIST_DIR}/widepath.cpp)
target_include_directories(zarn_platform_widepath PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_widepath PRIVATE zarn_warnings)
