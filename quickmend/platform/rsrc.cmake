# Data the program carries in its own executable file, and where that file is.
add_library(zarn_platform_rsrc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rsrcsection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selfexe.cpp)
target_include_directories(zarn_platform_rsrc PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_platform_rsrc PRIVATE zarn_warnings)
