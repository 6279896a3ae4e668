# Runs merrowby-mcp once and compares what it did with what was expected, exactly.
#
#   -DEXE=<program> -DARGS=<arguments joined by '|'> -DWORKDIR=<folder>
#   -DEXPECT_STATUS=<exit status>
#   -DEXPECT_STDOUT=<file holding the exact standard output>   (none: nothing is written)
#   -DEXPECT_STDERR=<the one line expected on standard error>  (none: nothing is written)
#   -DINPUT=<file fed to standard input>                       (none: empty input)
#   -DDATA_HOME=<folder>   XDG_DATA_HOME and HOME for the run, with an empty PATH (none: as is)

string(REPLACE "|" ";" arguments "${ARGS}")
if(NOT INPUT)
  set(INPUT /dev/null)
endif()
if(DATA_HOME)
  set(ENV{XDG_DATA_HOME} "${DATA_HOME}")
  set(ENV{HOME} "${DATA_HOME}")
  set(ENV{PATH} "")
  # The tool in a folder of its own (a hard link, or a copy across file systems): the built
  # program lies beside the original.
  get_filename_component(name "${EXE}" NAME)
  file(MAKE_DIRECTORY "${DATA_HOME}/alone")
  file(REMOVE "${DATA_HOME}/alone/${name}")
  file(CREATE_LINK "${EXE}" "${DATA_HOME}/alone/${name}" COPY_ON_ERROR)
  set(EXE "${DATA_HOME}/alone/${name}")
endif()
execute_process(
  COMMAND "${EXE}" ${arguments}
  WORKING_DIRECTORY "${WORKDIR}"
  INPUT_FILE "${INPUT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(failures "")
if(NOT "${status}" STREQUAL "${EXPECT_STATUS}")
  string(APPEND failures "exit status ${status}, expected ${EXPECT_STATUS}\n")
endif()

set(expected_out "")
if(EXPECT_STDOUT)
  file(READ "${EXPECT_STDOUT}" expected_out)
endif()
if(NOT "${out}" STREQUAL "${expected_out}")
  string(APPEND failures "standard output:\n${out}\nexpected:\n${expected_out}\n")
endif()

set(expected_err "")
if(EXPECT_STDERR)
  set(expected_err "${EXPECT_STDERR}\n")
endif()
if(NOT "${err}" STREQUAL "${expected_err}")
  string(APPEND failures "standard error:\n${err}\nexpected:\n${expected_err}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
