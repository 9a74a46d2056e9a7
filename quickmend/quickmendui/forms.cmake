# The launcher's look: the two forms, the custom widgets and the skin (images, icon, fonts).
# The skin is drawn at build time into the build folder by tools/skin/, then compiled into the resources.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets WebEngineWidgets)

set(ZARN_FORMS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZARN_SKIN_TOOLS ${PROJECT_SOURCE_DIR}/tools/skin)
set(ZARN_SKIN_OUT ${CMAKE_CURRENT_BINARY_DIR}/skin)
set(ZARN_FONT_SOURCE_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder holding DejaVuSerif*.ttf, from which the launcher's fonts are derived")

# The font script needs a Python 3 with fontTools; the system's interpreter has it (python3-fonttools).
if(NOT ZARN_FONT_PYTHON)
  find_package(Python3 COMPONENTS Interpreter)
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
    if(EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import fontTools" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc EQUAL 0)
        set(ZARN_FONT_PYTHON ${candidate} CACHE FILEPATH "Python 3 interpreter with fontTools")
        break()
      endif()
    endif()
  endforeach()
  if(NOT ZARN_FONT_PYTHON)
    message(FATAL_ERROR "No Python 3 with fontTools found (Debian package python3-fonttools)")
  endif()
endif()

set(zarn_font_names FlareSerif.TTF FlareserifBoldBT.ttf FlareSerifLtBt.TTF)
set(zarn_fonts)
foreach(f ${zarn_font_names})
  list(APPEND zarn_fonts ${ZARN_SKIN_OUT}/Resources/${f})
endforeach()
add_custom_command(
  OUTPUT ${zarn_fonts}
  COMMAND ${ZARN_FONT_PYTHON} ${ZARN_SKIN_TOOLS}/makefonts.py ${ZARN_FONT_SOURCE_DIR} ${ZARN_SKIN_OUT}/Resources
  DEPENDS ${ZARN_SKIN_TOOLS}/makefonts.py
          ${ZARN_FONT_SOURCE_DIR}/DejaVuSerif.ttf ${ZARN_FONT_SOURCE_DIR}/DejaVuSerifCondensed-Bold.ttf
          ${ZARN_FONT_SOURCE_DIR}/DejaVuSerifCondensed.ttf
  COMMENT "Deriving the launcher fonts"
  VERBATIM)

# The skin generator is a build tool: it runs headless, and leak reports of the font stack must not fail the build.
add_executable(zarn_skingen ${ZARN_SKIN_TOOLS}/skingen.cpp)
target_link_libraries(zarn_skingen PRIVATE Qt6::Gui zarn_warnings)

set(zarn_skin_v2
  Patcher_BG.png Patcher_BG_ZARN_bottom.png ZARN_logo_glow.png Header_Underscore.png Patcher_AdFrame.png
  default_ad.png LoginField.png progressbar_frame.png progressbar_frame_bg.png progressbar_fill.png
  Settings_separator_bar.png Dropdown_DevBuild.png Dropdown_Settings.png
  "Dropdown_Arrow_(normal).png" "Dropdown_Arrow_(over).png" "Dropdown_Arrow_(click).png"
  Button_Big_base.png Button_Big_base2w.png "Button_Big_(glow).png")
foreach(set Button_Big Button_BottomRow Button_ResetAll)
  foreach(state up over down disabled)
    list(APPEND zarn_skin_v2 "${set}_(${state}).png")
  endforeach()
endforeach()
set(zarn_skin_window
  "btn_redX_(normal).png" "btn_redX_(over).png" "btn_redX_(click).png"
  "button_minimize_(normal).png" "button_minimize_(over).png" "button_minimize_(click).png"
  Patcher_Icon_Large.png Patcher_Icon_Small.png quickmendui.ico)

set(zarn_skin_v2_files)
foreach(f ${zarn_skin_v2})
  list(APPEND zarn_skin_v2_files ${ZARN_SKIN_OUT}/Resources/v2/${f})
endforeach()
set(zarn_skin_window_files)
foreach(f ${zarn_skin_window})
  list(APPEND zarn_skin_window_files ${ZARN_SKIN_OUT}/Resources/${f})
endforeach()

add_custom_command(
  OUTPUT ${zarn_skin_v2_files} ${zarn_skin_window_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zarn_skingen> ${ZARN_SKIN_OUT}/Resources ${ZARN_SKIN_OUT}
  DEPENDS zarn_skingen ${zarn_fonts}
  COMMENT "Drawing the launcher skin"
  VERBATIM)

# The licence of the fonts travels beside them.
add_custom_command(
  OUTPUT ${ZARN_SKIN_OUT}/Resources/FONTS-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${ZARN_FORMS_DIR}/Resources/FONTS-LICENSE.txt ${ZARN_SKIN_OUT}/Resources/FONTS-LICENSE.txt
  DEPENDS ${ZARN_FORMS_DIR}/Resources/FONTS-LICENSE.txt
  VERBATIM)
add_custom_target(zarn_skin DEPENDS ${zarn_skin_v2_files} ${zarn_skin_window_files} ${zarn_fonts}
                                    ${ZARN_SKIN_OUT}/Resources/FONTS-LICENSE.txt)

qt6_wrap_ui(zarn_form_headers ${ZARN_FORMS_DIR}/zarnpatchui.ui ${ZARN_FORMS_DIR}/settingsui.ui)

add_library(zarn_forms STATIC
  ${ZARN_FORMS_DIR}/placeholderedit.cpp ${ZARN_FORMS_DIR}/placeholderedit.h
  ${ZARN_FORMS_DIR}/pulsinglabel.cpp ${ZARN_FORMS_DIR}/pulsinglabel.h
  ${ZARN_FORMS_DIR}/labeldropshadowstyle.cpp ${ZARN_FORMS_DIR}/labeldropshadowstyle.h
  ${zarn_form_headers})
set_target_properties(zarn_forms PROPERTIES AUTOMOC ON)
# The generated form headers (ui_zarnpatchui.h, ui_settingsui.h) sit in the binary folder.
target_include_directories(zarn_forms PUBLIC ${ZARN_FORMS_DIR} ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(zarn_forms PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::WebEngineWidgets PRIVATE zarn_warnings)
add_dependencies(zarn_forms zarn_skin)

# Resources under the paths the forms use: :/v2/Resources/v2/... and :/zarnpatchui/Resources/...
# Qt links them as objects into every program that uses zarn_forms, so no explicit initialisation is needed.
qt6_add_resources(zarn_forms zarn_skin_v2 PREFIX /v2 BASE ${ZARN_SKIN_OUT} FILES ${zarn_skin_v2_files})
qt6_add_resources(zarn_forms zarn_skin_window PREFIX /zarnpatchui BASE ${ZARN_SKIN_OUT}
                  FILES ${zarn_skin_window_files} ${zarn_fonts})
set_target_properties(zarn_forms PROPERTIES ZARN_SKIN_DIR ${ZARN_SKIN_OUT})
