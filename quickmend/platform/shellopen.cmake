# "open" for a file: hands it to the desktop's handler.
add_library(zarn_platform_shellopen STATIC ${CMAKE_CURRENT_LIST_DIR}/shellopen.cpp)
target_include_directories(zarn_platform_shellopen PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_shellopen PRIVATE zarn_warnings)
