# Game Explorer and WMI interfaces, COM apartment and GUID creation (game registration layer).
add_library(zarn_platform_gameexplorer STATIC ${CMAKE_CURRENT_LIST_DIR}/gameexplorer.cpp)
target_include_directories(zarn_platform_gameexplorer PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_gameexplorer PRIVATE zarn_warnings)
