# Message box hook for code without widgets (game registration layer).
add_library(zarn_platform_messagebox STATIC ${CMAKE_CURRENT_LIST_DIR}/messagebox.cpp)
target_include_directories(zarn_platform_messagebox PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_messagebox PRIVATE zarn_platform_widepath zarn_warnings)
