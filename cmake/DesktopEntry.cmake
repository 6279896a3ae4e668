# Writes the desktop entry that registers merrowby:// links and the bundle file types, the
# bundle types themselves, the icon, and the session bus's service file that starts the program
# when a call (org.freedesktop.Application's ActivateAction from a launcher) finds none running,
# under a share folder, then refreshes that folder's desktop and MIME caches when the tools are
# there. Run by `cmake --install` (for the installed program) and by scripts/run (for the user,
# with the program in the build tree):
#
#   cmake -DSHARE=<folder> -DPROGRAM=<path of merrowby> [-DREFRESH=OFF] -P cmake/DesktopEntry.cmake
if(NOT SHARE OR NOT PROGRAM)
  message(FATAL_ERROR "DesktopEntry.cmake needs SHARE and PROGRAM")
endif()
get_filename_component(templates "${CMAKE_CURRENT_LIST_DIR}/../share" ABSOLUTE)

set(MERROWBY_PROGRAM "${PROGRAM}")
# The Exec key quotes a path with spaces or other reserved characters; a plain one stays bare.
if(PROGRAM MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" quoted "${PROGRAM}")
  string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\\\`" quoted "${quoted}")
  string(REPLACE "$" "\\\\$" quoted "${quoted}")
  set(MERROWBY_EXEC "\"${quoted}\"")
else()
  set(MERROWBY_EXEC "${PROGRAM}")
endif()

# The bus reads its Exec key as a shell-like command line: a path with anything but plain
# characters goes in double quotes, with the characters special inside them escaped.
if(PROGRAM MATCHES "^[A-Za-z0-9_./+-]+$")
  set(MERROWBY_BUS_EXEC "${PROGRAM}")
else()
  string(REGEX REPLACE "([\\\"$`])" "\\\\\\1" quoted "${PROGRAM}")
  set(MERROWBY_BUS_EXEC "\"${quoted}\"")
endif()

configure_file("${templates}/merrowby.desktop.in" "${SHARE}/applications/merrowby.desktop" @ONLY)
configure_file("${templates}/org.merrowby.Merrowby.service.in" "${SHARE}/dbus-1/services/org.merrowby.Merrowby.service"
               @ONLY)
file(COPY "${templates}/merrowby-mime.xml" DESTINATION "${SHARE}/mime/packages")
file(RENAME "${SHARE}/mime/packages/merrowby-mime.xml" "${SHARE}/mime/packages/merrowby.xml")
file(COPY "${templates}/merrowby.svg" DESTINATION "${SHARE}/icons/hicolor/scalable/apps")

if(NOT DEFINED REFRESH OR REFRESH)
  find_program(UPDATE_MIME update-mime-database)
  find_program(UPDATE_DESKTOP update-desktop-database)
  if(UPDATE_MIME)
    execute_process(COMMAND "${UPDATE_MIME}" "${SHARE}/mime" RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(UPDATE_DESKTOP)
    execute_process(COMMAND "${UPDATE_DESKTOP}" "${SHARE}/applications" RESULT_VARIABLE ignored OUTPUT_QUIET
                    ERROR_QUIET)
  endif()
endif()
