# A whole patch server for one depot (versions list, manifests, download lists, patches, bundle parts,
# patch-from-zero lists, recovery manifest and copies), built from version trees and served on loopback.
add_library(zarn_test_patchserver STATIC ${CMAKE_CURRENT_LIST_DIR}/patchserver.cpp)
target_include_directories(zarn_test_patchserver PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarn_test_patchserver PUBLIC zarn_test_patch zarn_test_http quickmend zarn_test_support
  PRIVATE zarn_warnings)
