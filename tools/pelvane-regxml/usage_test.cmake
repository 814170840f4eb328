# Runs pelvane-regxml with ARGS ("|"-separated, empty for none) and checks its exit status, that
# the usage is on the stream STREAM ("out" or "err") matching PATTERN, and that the other stream
# is empty.
#   cmake -DTOOL=... -DARGS=... -DSTATUS=... -DSTREAM=... -DPATTERN=... -P usage_test.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND ${TOOL} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE stdout
                ERROR_VARIABLE stderr)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout: ${stdout}\nstderr: ${stderr}")
endif()
if(STREAM STREQUAL "out")
  set(shown "${stdout}")
  set(other "${stderr}")
else()
  set(shown "${stderr}")
  set(other "${stdout}")
endif()
if(NOT shown MATCHES "${PATTERN}")
  message(FATAL_ERROR "std${STREAM} does not match '${PATTERN}':\n${shown}")
endif()
if(NOT other STREQUAL "")
  message(FATAL_ERROR "the other stream is not empty:\n${other}")
endif()
