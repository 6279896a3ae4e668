# Writes the build stamp of this build: -DSOURCE=<checkout> -DOUT=<stamp file>.
#
# The stamp names the commit the build comes from ("-dirty" after it when tracked files have
# changes not committed), that commit's time and the build's time, in seconds since 1970, as one
# JSON object. Outside a git checkout there is no stamp: an old one is removed, and the program
# then says "Build unknown". Run at every build; the programs read the file when they need it,
# so nothing is compiled or linked again for it.

find_program(GIT git)
set(commit "")
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE}" rev-parse --verify HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE found ERROR_QUIET)
  if(found EQUAL 0)
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" show -s --format=%ct HEAD
                    OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE listed ERROR_QUIET)
  else()
    set(commit "")
  endif()
endif()

if(commit STREQUAL "" OR NOT committed MATCHES "^[0-9]+$" OR NOT listed EQUAL 0)
  file(REMOVE "${OUT}")
  return()
endif()
if(NOT changes STREQUAL "")
  string(APPEND commit "-dirty")
endif()
string(TIMESTAMP built "%s" UTC)

get_filename_component(folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
# Written aside and moved into place, so that a program never reads half a stamp.
file(WRITE "${OUT}.new"
     "{\"MerrowbyBuildTime\":${built},\"MerrowbyGitCommit\":\"${commit}\",\"MerrowbyGitCommitTime\":${committed}}\n")
file(RENAME "${OUT}.new" "${OUT}")
