# Bounds-checked reader of the resources of a PE file (game registration layer).
add_library(zarn_platform_peresource STATIC ${CMAKE_CURRENT_LIST_DIR}/peresource.cpp)
target_include_directories(zarn_platform_peresource PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_peresource PRIVATE zarn_warnings)
