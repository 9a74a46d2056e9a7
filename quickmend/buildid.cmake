# Build identity: the constants of this release. They are compiled into the program and written
# out as the text the patch server publishes for the launcher's self-version check, so both
# always come from the same values.
set(ZARN_BUILD_MAJOR 21 CACHE STRING "Major version of this build")
set(ZARN_BUILD_MINOR 14 CACHE STRING "Minor version of this build")
set(ZARN_BUILD_SUFFIX "a" CACHE STRING "Version suffix of this build")
set(ZARN_BUILD_BRANCH "main" CACHE STRING "Branch this build comes from")
set(ZARN_BUILD_NUMBER "330953" CACHE STRING "Build number")
configure_file(${CMAKE_CURRENT_LIST_DIR}/buildconstants.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/buildconstants.h @ONLY)
target_include_directories(quickmend PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(WRITE ${CMAKE_BINARY_DIR}/zarnpatch-version.txt
  "${ZARN_BUILD_MAJOR}-${ZARN_BUILD_MINOR}${ZARN_BUILD_SUFFIX} (${ZARN_BUILD_BRANCH}@${ZARN_BUILD_NUMBER})\n")
