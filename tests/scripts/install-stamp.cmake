# Installing the build stamp into a prefix: a stamped build's stamp replaces the earlier one, and
# a build without a stamp removes the earlier one rather than leaving it to describe the new
# program. -DWORK=<scratch folder> -DSOURCE=<checkout>.

set(prefix "${WORK}/prefix")
set(to "${prefix}/share/merrowby/build-stamp.json")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(install_stamp from)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFROM=${from} -DTO=${to} -P ${SOURCE}/cmake/InstallStamp.cmake
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "installing the stamp failed: ${result}")
  endif()
endfunction()

set(new "{\"MerrowbyBuildTime\":2,\"MerrowbyGitCommit\":\"bbbbbbb\",\"MerrowbyGitCommitTime\":2}\n")
file(WRITE "${WORK}/new.json" "${new}")

# Into an empty prefix, then over an earlier stamp.
install_stamp("${WORK}/new.json")
file(READ "${to}" got)
if(NOT got STREQUAL new)
  message(FATAL_ERROR "the stamp was not installed: ${got}")
endif()
file(WRITE "${to}" "{\"MerrowbyBuildTime\":1,\"MerrowbyGitCommit\":\"aaaaaaa\",\"MerrowbyGitCommitTime\":1}\n")
install_stamp("${WORK}/new.json")
file(READ "${to}" got)
if(NOT got STREQUAL new)
  message(FATAL_ERROR "the earlier stamp was kept: ${got}")
endif()

# A build without a stamp leaves none behind.
install_stamp("${WORK}/missing.json")
if(EXISTS "${to}")
  message(FATAL_ERROR "an earlier install's stamp outlived an unstamped install")
endif()
install_stamp("${WORK}/missing.json")

file(REMOVE_RECURSE "${WORK}")
