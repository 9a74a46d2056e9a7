# The launcher's plumbing (configuration, settings files, login, patch runner, patching process)
# and the zarnpatch program.
add_library(zarn_launcher STATIC
  ${CMAKE_CURRENT_LIST_DIR}/authclient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/authtokendownloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patchcommandline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patchertask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patchprocess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patchrunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patchtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeprotocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settingsfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/authtokendownloader.h
  ${CMAKE_CURRENT_LIST_DIR}/patchertask.h
  ${CMAKE_CURRENT_LIST_DIR}/patchrunner.h)
set_target_properties(zarn_launcher PROPERTIES AUTOMOC ON)
target_include_directories(zarn_launcher PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_launcher
  PUBLIC quickmend Qt6::Core tinyxml zarn_platform_pipe zarn_platform_elevate zarn_platform_rsrc
  PRIVATE zarn_warnings)

# The configuration compiled into the program (ZARN_EMBEDDED_CONFIG); without it zarnpatch.xml
# beside the program is read.
set(zarn_embedded_config_sources)
if(ZARN_EMBEDDED_CONFIG)
  file(READ ${ZARN_EMBEDDED_CONFIG} zarn_config_hex HEX)
  string(LENGTH "${zarn_config_hex}" zarn_config_hex_length)
  if(zarn_config_hex_length EQUAL 0)
    set(zarn_config_bytes "0")
    set(zarn_config_size "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," zarn_config_bytes "${zarn_config_hex}")
    set(zarn_config_size "sizeof(kConfig)")
  endif()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/embeddedconfig.cpp CONTENT
"// Generated at configure time from ${ZARN_EMBEDDED_CONFIG}.
static const char kConfig[] = {${zarn_config_bytes}};
extern \"C\" const char* ZarnEmbeddedConfig(unsigned long* size)
{
    *size = ${zarn_config_size};
    return kConfig;
}
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZARN_EMBEDDED_CONFIG})
  list(APPEND zarn_embedded_config_sources ${CMAKE_CURRENT_BINARY_DIR}/embeddedconfig.cpp)
endif()

add_executable(zarnpatch ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${zarn_embedded_config_sources})
target_link_libraries(zarnpatch PRIVATE zarn_launcher zarn_warnings)
