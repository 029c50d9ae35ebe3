# cmake -DUI_DIR=... -DNPM=... -DSTAMP=... -P FenroNpmCi.cmake
# Runs `npm ci` in UI_DIR unless ui/node_modules already holds the packages of
# the current lock file.  ui/node_modules is shared by every build folder: the
# lock file's hash is recorded inside it, and a file lock keeps two builds
# from installing at once.
file(SHA256 ${UI_DIR}/package-lock.json lock_hash)
set(record ${UI_DIR}/node_modules/.fenro-lock-hash)
file(LOCK ${UI_DIR}/.npm-ci.lock GUARD PROCESS TIMEOUT 900)
set(installed "")
if(EXISTS ${record})
  file(READ ${record} installed)
endif()
if(NOT installed STREQUAL lock_hash)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci in ${UI_DIR} failed (${result})")
  endif()
  file(WRITE ${record} ${lock_hash})
endif()
file(LOCK ${UI_DIR}/.npm-ci.lock RELEASE)
file(TOUCH ${STAMP})
