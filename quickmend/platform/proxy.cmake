# The user's proxy settings for one URL: manual settings from the environment, else libproxy.
pkg_check_modules(ZARN_LIBPROXY REQUIRED IMPORTED_TARGET libproxy-1.0)
add_library(zarn_platform_proxy STATIC ${CMAKE_CURRENT_LIST_DIR}/proxylookup.cpp)
target_include_directories(zarn_platform_proxy PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_proxy PRIVATE PkgConfig::ZARN_LIBPROXY zarn_warnings)
