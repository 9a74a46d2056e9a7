# Run by `cmake --install` (through ZarnInstall.cmake, which sets the ZARN_* variables): resolves the folders
# against the prefix of this install, lays out the program folder and writes the desktop's files, whose
# texts name the installed program by its absolute path. file(INSTALL) adds DESTDIR and lists every file in
# the install manifest.

set(zarn_prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/+$" "\\1" zarn_prefix "${zarn_prefix}")
if(zarn_prefix STREQUAL "/usr" OR zarn_prefix STREQUAL "/usr/local")
  set(zarn_system_install TRUE)
else()
  set(zarn_system_install FALSE)
endif()

# zarn_resolve(VAR VALUE SYSTEM_DEFAULT USER_DEFAULT): VALUE, or the default of this kind of install; a
# relative path is under the prefix.
function(zarn_resolve var value system_default user_default)
  if(value STREQUAL "")
    if(zarn_system_install)
      set(value "${system_default}")
    else()
      set(value "${user_default}")
    endif()
  endif()
  if(NOT IS_ABSOLUTE "${value}")
    set(value "${zarn_prefix}/${value}")
  endif()
  cmake_path(NORMAL_PATH value)
  string(REGEX REPLACE "(.)/+$" "\\1" value "${value}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

zarn_resolve(zarn_program_dir "${ZARN_PROGRAM_DIR}" "/opt/corvath/zarn" "share/corvath/zarn")
zarn_resolve(zarn_polkit_dir "${ZARN_POLKIT_ACTIONS_DIR}" "/usr/share/polkit-1/actions" "share/polkit-1/actions")
set(zarn_data_dir "${zarn_prefix}/share")

# The texts the templates take.
set(ZARN_PROGRAM "${zarn_program_dir}/zarnpatch")
set(ZARN_POLKIT_ACTION "${ZARN_APP_ID}.patch")
message(STATUS "Program folder: ${zarn_program_dir}")

# The program folder: both programs, the shipped configuration and the fonts' licence.
file(INSTALL DESTINATION "${zarn_program_dir}" TYPE EXECUTABLE FILES ${ZARN_PROGRAMS})
file(INSTALL DESTINATION "${zarn_program_dir}" TYPE FILE FILES ${ZARN_PROGRAM_FILES})
# install/strip and CPack ask for stripped programs, stripped as Debian strips them (the compiler's notes go
# too). strip keeps renewer's URL section: it is neither symbols nor debug data.
if(CMAKE_INSTALL_DO_STRIP)
  foreach(program ${ZARN_PROGRAMS})
    get_filename_component(name "${program}" NAME)
    execute_process(COMMAND "${ZARN_STRIP}" --remove-section=.comment --remove-section=.note
                            "$ENV{DESTDIR}${zarn_program_dir}/${name}" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "Could not strip ${name}: ${stripped}")
    endif()
  endforeach()
endif()

# The desktop's files, configured into a staging folder under their installed names.
file(REMOVE_RECURSE "${ZARN_STAGING_DIR}")
configure_file("${ZARN_PACKAGING_DIR}/zarnpatch.desktop.in" "${ZARN_STAGING_DIR}/${ZARN_APP_ID}.desktop" @ONLY)
configure_file("${ZARN_PACKAGING_DIR}/zarnpatch.metainfo.xml.in" "${ZARN_STAGING_DIR}/${ZARN_APP_ID}.metainfo.xml" @ONLY)
configure_file("${ZARN_PACKAGING_DIR}/zarnpatch.policy.in" "${ZARN_STAGING_DIR}/${ZARN_POLKIT_ACTION}.policy" @ONLY)
file(INSTALL DESTINATION "${zarn_data_dir}/applications" TYPE FILE FILES "${ZARN_STAGING_DIR}/${ZARN_APP_ID}.desktop")
file(INSTALL DESTINATION "${zarn_data_dir}/metainfo" TYPE FILE FILES "${ZARN_STAGING_DIR}/${ZARN_APP_ID}.metainfo.xml")
file(INSTALL DESTINATION "${zarn_polkit_dir}" TYPE FILE FILES "${ZARN_STAGING_DIR}/${ZARN_POLKIT_ACTION}.policy")
foreach(size ${ZARN_ICON_SIZES})
  file(INSTALL DESTINATION "${zarn_data_dir}/icons/hicolor/${size}x${size}/apps" TYPE FILE
       FILES "${ZARN_ICON_OUT}/hicolor/${size}x${size}/apps/${ZARN_APP_ID}.png")
endforeach()

# The package's documents: the machine-readable copyright (the fonts' licence among it) and the changelog,
# compressed without a name or time stamp so that the same changelog gives the same bytes.
execute_process(COMMAND "${ZARN_GZIP}" -9nc "${ZARN_PACKAGING_DIR}/changelog"
                OUTPUT_FILE "${ZARN_STAGING_DIR}/changelog.gz" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "Could not compress the changelog: ${zipped}")
endif()
file(INSTALL DESTINATION "${zarn_data_dir}/doc/zarnpatch" TYPE FILE
     FILES "${ZARN_PACKAGING_DIR}/copyright" "${ZARN_STAGING_DIR}/changelog.gz")

# The Debian package's conffiles (CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA), read after this install.
file(WRITE "${ZARN_STAGING_DIR}/conffiles" "${zarn_program_dir}/zarnpatch.xml\n")
