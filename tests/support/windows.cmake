# A window stand-in that answers window messages on a thread (launcher entry and window tests).
add_library(zarn_test_windows STATIC ${CMAKE_CURRENT_LIST_DIR}/servedwindow.cpp)
target_include_directories(zarn_test_windows PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarn_test_windows PUBLIC zarn_platform_windowmessages Threads::Threads PRIVATE zarn_warnings)
