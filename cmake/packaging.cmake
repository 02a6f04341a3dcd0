# Installs labdesk as a desktop program and packs it as a Debian package with CPack.
include(GNUInstallDirs)

set(LABDESK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(LABDESK_APP_ID io.github.labdesk.Labdesk)
set(LABDESK_HOMEPAGE https://github.com/labdesk/labdesk)
set(LABDESK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/labdesk)

# Whoever builds the package maintains it: Debian's DEBFULLNAME and DEBEMAIL, as dch and dh_make
# read them, else the git identity of the checkout, else the project's own address.
function(labdesk_default_maintainer out)
  if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
      set(${out} "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>" PARENT_SCOPE)
    else()
      set(${out} "$ENV{DEBEMAIL}" PARENT_SCOPE)
    endif()
    return()
  endif()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.name
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.email
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE email
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT name STREQUAL "" AND email MATCHES "^[^@ ]+@[^@ ]+$")
      set(${out} "${name} <${email}>" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} "labdesk developers <labdesk@users.noreply.github.com>" PARENT_SCOPE)
endfunction()

if(NOT LABDESK_MAINTAINER)
  labdesk_default_maintainer(maintainer)
  set(LABDESK_MAINTAINER "${maintainer}"
      CACHE STRING "The package's maintainer, as \"Name <address>\"")
endif()
if(NOT LABDESK_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "LABDESK_MAINTAINER must read \"Name <address>\", not \"${LABDESK_MAINTAINER}\"")
endif()

# The copyright file and the changelog name the maintainer chosen above.
configure_file(${LABDESK_DATA_DIR}/copyright ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
configure_file(${LABDESK_DATA_DIR}/changelog ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)

# The one time that the package's dates come from, so that the same source packs into the same
# bytes whenever it is built: the builder's SOURCE_DATE_EPOCH, else the date of the changelog's
# newest entry, as Debian's own package builds take it.
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(LABDESK_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(LABDESK_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
  execute_process(COMMAND ${LABDESK_PARSECHANGELOG} -l ${CMAKE_BINARY_DIR}/doc/changelog
                          -STimestamp
                  OUTPUT_VARIABLE LABDESK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT LABDESK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The date of data/changelog's newest entry cannot be read")
  endif()
endif()
# Written only when it changes, so that what is dated by it is made again then and only then.
set(LABDESK_SOURCE_DATE_FILE ${CMAKE_BINARY_DIR}/source_date_epoch)
file(CONFIGURE OUTPUT ${LABDESK_SOURCE_DATE_FILE} CONTENT "${LABDESK_SOURCE_DATE_EPOCH}\n")

# The manual pages, from scdoc sources, compressed as Debian keeps them (no name or time stamp in
# the gzip header; the page's date is the time above, not the day of the build).
find_program(LABDESK_SCDOC scdoc REQUIRED)
find_program(LABDESK_GZIP gzip REQUIRED)
set(manual_pages)
foreach(page labdesk.1 labdesk-course.1 labdesk-grade.1)
  set(source ${LABDESK_DATA_DIR}/man/${page}.scd)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    # scdoc's failure fails the build (a pipe would report gzip's status) and leaves no page.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${LABDESK_SOURCE_DATE_EPOCH}
            sh -c "\"$0\" < \"$1\" > \"$3.roff\" && \"$2\" -9n < \"$3.roff\" > \"$3\" \
                   && rm \"$3.roff\" || { rm -f \"$3\" \"$3.roff\"; exit 1; }"
            ${LABDESK_SCDOC} ${source} ${LABDESK_GZIP} ${output}
    DEPENDS ${source} ${LABDESK_SOURCE_DATE_FILE}
    COMMENT "Writing the manual page ${page}"
    VERBATIM)
  list(APPEND manual_pages ${output})
endforeach()
add_custom_target(labdesk_manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${LABDESK_GZIP} -9nkf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(labdesk_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${LABDESK_DOC_DIR})

install(TARGETS labdesk labdesk-course labdesk-grade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' names and versions, which no one
# running the programs needs, as Debian's own packages do.
find_program(LABDESK_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program labdesk labdesk-course labdesk-grade)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      execute_process(COMMAND \"${LABDESK_OBJCOPY}\" --remove-section=.comment \"\${file}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"Cannot take the .comment section out of \${file}\")
      endif()
    endforeach()
  endif()")
# The students' program and the grading window, each with its launcher and its AppStream data.
foreach(app_id ${LABDESK_APP_ID} io.github.labdesk.Grade)
  install(FILES ${LABDESK_DATA_DIR}/${app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${LABDESK_DATA_DIR}/${app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()
# The build tree mirrors the installed icons, so that a program started from its bin folder finds
# them as the installed one does when the desktop theme has none.
foreach(icon 256x256/apps/labdesk.png scalable/apps/labdesk.svg)
  get_filename_component(folder ${icon} DIRECTORY)
  install(FILES ${LABDESK_DATA_DIR}/icons/hicolor/${icon}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder})
  configure_file(${LABDESK_DATA_DIR}/icons/hicolor/${icon}
                 ${CMAKE_BINARY_DIR}/share/icons/hicolor/${icon} COPYONLY)
endforeach()
# The smaller sizes that menus, panels and title bars ask for, drawn from the largest picture at
# build time (the list is also in src/gui/app_icon.cpp).
add_executable(labdesk_scale_icon cmake/scale_icon.cpp)
target_link_libraries(labdesk_scale_icon PRIVATE Qt6::Gui labdesk_warnings)
set(icon_source ${LABDESK_DATA_DIR}/icons/hicolor/256x256/apps/labdesk.png)
set(small_icons)
foreach(size 16 22 24 32 48 64 128)
  set(folder icons/hicolor/${size}x${size}/apps)
  set(output ${CMAKE_BINARY_DIR}/share/${folder}/labdesk.png)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/${folder}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:labdesk_scale_icon> ${icon_source} ${size} ${output}
    DEPENDS ${icon_source} labdesk_scale_icon
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder})
  list(APPEND small_icons ${output})
endforeach()
add_custom_target(labdesk_icons ALL DEPENDS ${small_icons})
# The window carries every size, from the build tree as from the installed files.
add_dependencies(labdesk_gui labdesk_icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME labdesk)
set(CPACK_PACKAGE_VENDOR "The labdesk developers")
set(CPACK_PACKAGE_CONTACT "${LABDESK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tutorial for students of a laboratory course")
set(CPACK_PACKAGE_DESCRIPTION
    "labdesk asks for the student's name, initials and assignment number and
then shows the assignment one question at a time. The student types a
response or a note for each question; every response is kept with the
question it answers in plain-text record files (a master file over all
runs, a send file per day and a notes file) that the instructor collects.
.
The package also holds labdesk-course, the instructor's program for the
assignment banks and the students' record files, and labdesk-grade, the
window in which instructors mark the answers collected.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LABDESK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LABDESK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the Qt and C++ runtime packages from the linked libraries; the window's
# layout is measured for Liberation Sans, which stands in for Arial.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
# The launcher's "Open my record files" shows the folder through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# CPack dates the files it packs by SOURCE_DATE_EPOCH when its environment holds one.
set(LABDESK_CPACK_PROJECT_CONFIG ${CMAKE_BINARY_DIR}/labdesk_cpack_options.cmake)
file(WRITE ${LABDESK_CPACK_PROJECT_CONFIG}
     "set(ENV{SOURCE_DATE_EPOCH} \"${LABDESK_SOURCE_DATE_EPOCH}\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${LABDESK_CPACK_PROJECT_CONFIG})
include(CPack)
