# Game registration: the game definition reader and the registration with its tasks.
add_library(zarn_gameux STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GDFParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameuxInstallHelper.cpp)
target_include_directories(zarn_gameux PUBLIC ${PROJECT_SOURCE_DIR}/quickmend)
target_link_libraries(zarn_gameux
  PUBLIC zarn_platform_gameexplorer zarn_platform_registry zarn_platform_knownfolders
         zarn_platform_desktopentry zarn_platform_messagebox zarn_platform_peresource zarn_platform_widepath
         zarn_xml
  PRIVATE zarn_warnings)
