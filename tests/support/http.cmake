# Loopback HTTP(S) server and the recording callbacks double, shared by the engine and launcher tests.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
add_library(zarn_test_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/loopbackserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recordingcallbacks.cpp)
target_include_directories(zarn_test_http PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_test_http PUBLIC PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads
  PRIVATE zarn_test_support zarn_platform_fs zarn_warnings)
