# The recording TaskbarProgress (header only).
add_library(zarn_test_taskbar INTERFACE)
target_include_directories(zarn_test_taskbar INTERFACE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarn_test_taskbar INTERFACE zarn_taskbarprogress)
