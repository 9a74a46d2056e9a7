# Desktop entries in place of shell links (game registration layer).
add_library(zarn_platform_desktopentry STATIC ${CMAKE_CURRENT_LIST_DIR}/desktopentry.cpp)
target_include_directories(zarn_platform_desktopentry PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_desktopentry PUBLIC zarn_platform_widepath PRIVATE zarn_warnings)
