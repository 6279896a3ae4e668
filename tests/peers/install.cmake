# Installs the peer tests' npm packages, exactly as package-lock.json pins them, into the
# folder that holds the copied package files; skipped when that lock was installed already.
#
#   -DNPM=<npm program> -DDIR=<folder with package.json and package-lock.json>

if(NOT NPM OR NOT EXISTS "${NPM}")
  message(FATAL_ERROR "npm isn't installed; scripts/deps installs Node.js and npm from Debian.")
endif()

file(SHA256 "${DIR}/package-lock.json" lock)
set(stamp "${DIR}/node_modules/.installed-lock")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed)
  if(installed STREQUAL lock)
    return()
  endif()
endif()

execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${status})")
endif()
file(WRITE "${stamp}" "${lock}")
