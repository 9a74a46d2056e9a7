# File-backed registry store (game registration layer).
add_library(zarn_platform_registry STATIC ${CMAKE_CURRENT_LIST_DIR}/registrystore.cpp)
target_include_directories(zarn_platform_registry PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_registry PUBLIC zarn_platform_widepath PRIVATE zarn_warnings)
