# Runs one end-to-end case of a live-key conversion under Wine.
#   CASE_FILES  path without extension of the case's files:
#               .reg  keys to import (optional), "@KEY@" for the test key
#               .nsh  the script after the begin banner (optional: none
#                     means nothing may reach standard output)
#               .err  the end of the messages
#               .add  values to write with reg add instead, one
#                     "name|data" line each (the editor imports no UTF-8
#                     file, and CMake writes no other)
#   ROOT        the root as typed on the command line
#   EXIT_CODE   the exit code expected
#   KEY_STEM    the test key's name before the run's suffix (optional)
#   OPTIONS     the options after the key (optional, default -r); with
#               -utf8 the script must begin with the byte order mark
#   EMULATOR, PROGRAM, WORK
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED KEY_STEM)
  set(KEY_STEM "kalvoren-test")
endif()
if(NOT DEFINED OPTIONS)
  set(OPTIONS "-r")
endif()
string(RANDOM LENGTH 12 ALPHABET 0123456789abcdef suffix)
set(key "Software\\${KEY_STEM}-${suffix}")
file(MAKE_DIRECTORY "${WORK}")

# Wine reads the command line's bytes in the locale's character set: with
# UTF-8 the non-ASCII key names given here reach the programs as typed.
set(ENV{LC_ALL} "C.UTF-8")

# Line feeds of the case files become carriage return plus line feed, as the
# program writes them.
function(read_case extension variable)
  file(READ "${CASE_FILES}.${extension}" text)
  string(REPLACE "@KEY@" "${key}" text "${text}")
  string(REPLACE "@ROOT@" "${ROOT}" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
if(EXISTS "${CASE_FILES}.reg")
  read_case(reg keys)
  file(WRITE "${WORK}/keys.reg" "${keys}")
  string(REPLACE "/" "\\" reg_path "Z:${WORK}/keys.reg")
  execute_process(COMMAND ${EMULATOR} regedit /s "${reg_path}" RESULT_VARIABLE imported)
  if(NOT imported EQUAL 0)
    message(FATAL_ERROR "regedit could not import ${WORK}/keys.reg")
  endif()
endif()
if(EXISTS "${CASE_FILES}.add")
  file(STRINGS "${CASE_FILES}.add" additions ENCODING UTF-8)
  foreach(addition ${additions})
    string(FIND "${addition}" "|" bar)
    string(SUBSTRING "${addition}" 0 ${bar} name)
    math(EXPR data_start "${bar} + 1")
    string(SUBSTRING "${addition}" ${data_start} -1 data)
    execute_process(COMMAND ${EMULATOR} reg add "HKCU\\${key}" /v "${name}" /d "${data}" /f
        OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE added)
    if(NOT added EQUAL 0)
      message(FATAL_ERROR "reg add could not write ${name} below ${key}")
    endif()
  endforeach()
endif()

# The streams go to files, which keep their bytes; they are compared in
# hexadecimal, since text read by CMake loses its carriage returns.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" "${ROOT}\\${key}" ${OPTIONS}
    OUTPUT_FILE "${WORK}/script.nsh" ERROR_FILE "${WORK}/messages.txt" RESULT_VARIABLE code)
execute_process(COMMAND ${EMULATOR} reg delete "HKCU\\${key}" /f
    OUTPUT_QUIET ERROR_QUIET)
file(READ "${WORK}/script.nsh" script HEX)
file(READ "${WORK}/messages.txt" messages HEX)

if(NOT code EQUAL EXIT_CODE)
  string(APPEND failures "exit code ${code}, expected ${EXIT_CODE}\n")
endif()

# The begin banner's lines depend on the build's settings; everything after
# the blank line that ends it is compared byte for byte.
if(EXISTS "${CASE_FILES}.nsh")
  read_case(nsh expected_script)
  string(HEX "${expected_script}" expected_script)
  string(HEX "############################### kalvoren begin" banner_head)
  if("-utf8" IN_LIST OPTIONS)
    string(FIND "${script}" "efbbbf" mark)
    if(mark EQUAL 0)
      string(SUBSTRING "${script}" 6 -1 script)
    else()
      string(APPEND failures "no byte order mark at the start of the script\n")
    endif()
  endif()
  string(FIND "${script}" "${banner_head}" banner_start)
  string(FIND "${script}" "0d0a0d0a" banner_end)
  if(NOT banner_start EQUAL 0 OR banner_end EQUAL -1)
    string(APPEND failures "no begin banner at the start of the script\n")
  else()
    math(EXPR body_start "${banner_end} + 8")
    string(SUBSTRING "${script}" ${body_start} -1 body)
    if(NOT body STREQUAL expected_script)
      string(APPEND failures "script differs: see ${WORK}/script.nsh\n")
    endif()
  endif()
elseif(NOT script STREQUAL "")
  string(APPEND failures "unexpected output: see ${WORK}/script.nsh\n")
endif()

read_case(err expected_messages)
string(HEX "${expected_messages}" expected_messages)
string(LENGTH "${messages}" messages_length)
string(LENGTH "${expected_messages}" expected_length)
set(tail "")
if(messages_length GREATER_EQUAL expected_length)
  math(EXPR tail_start "${messages_length} - ${expected_length}")
  string(SUBSTRING "${messages}" ${tail_start} -1 tail)
endif()
if(NOT tail STREQUAL expected_messages)
  string(APPEND failures "messages end differently: see ${WORK}/messages.txt\n")
endif()

if(failures)
  message(FATAL_ERROR "${ROOT}\\${key}:\n${failures}")
endif()
