# Adds keys to a Wine prefix with "reg add", lets wineserver write the
# registry files, then converts the keys with the native program (reading
# those files) and with the Windows program under Wine, and compares.
#   EMULATOR, PROGRAM  the Windows program and how to run it under Wine
#   NATIVE             the native program
#   PREFIX             the prefix (the emulator makes it on first use)
#   WORK               a folder for the outputs
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${NATIVE}")
  message("native program missing: build the native preset first (${NATIVE})")
  return()
endif()
file(MAKE_DIRECTORY "${WORK}")
set(ENV{WINEPREFIX} "${PREFIX}")

string(RANDOM LENGTH 12 ALPHABET 0123456789abcdef suffix)
set(name "kalvoren-diff-${suffix}")
set(key "HKCU\\Software\\${name}")
# HKEY_CLASSES_ROOT shows the machine's classes under Wine; the merge with
# the user's classes is this program's own and has its unit tests.
set(class_key "HKLM\\Software\\Classes\\${name}")

# Outputs go to files, never to pipes: the wineserver that a call starts
# keeps running with the call's streams, and a pipe would make every call
# wait for it to exit.
function(wine_reg)
  execute_process(COMMAND ${EMULATOR} reg ${ARGN} RESULT_VARIABLE code
      OUTPUT_FILE "${WORK}/reg.txt" ERROR_FILE "${WORK}/reg.txt")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "reg ${ARGN} failed with ${code}")
  endif()
endfunction()

# key | value name | type | data
set(values
    "|Plain|REG_SZ|text"
    "|Path|REG_SZ|C:\\Program Files\\App\\app.exe"
    "|Quoted|REG_SZ|\"C:\\windows\\system32\\x.dll\" \"%1\""
    "|Dollar $1|REG_SZ|a$b$$c"
    "|Say \"hi\"|REG_SZ|caf\\xe9"
    "|Expand|REG_EXPAND_SZ|%SystemRoot%\\x"
    "|Dword|REG_DWORD|4294967295"
    "|Zero|REG_DWORD|0"
    "|Binary|REG_BINARY|000f107f80ff"
    "|Multi|REG_MULTI_SZ|a\\0b"
    "|Qword|REG_QWORD|5"
    "\\Sub|Tab\there|REG_SZ|x"
    "\\Sub\\Inner|Deep|REG_DWORD|255"
    "\\Sub$Dollar|v|REG_SZ|y"
    "\\Quote\"Key|v|REG_SZ|z")
foreach(row ${values})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 subkey)
  list(GET row 1 value)
  list(GET row 2 type)
  list(GET row 3 data)
  # Written as "\t" and "\xe9" above so that the rows stay readable.
  string(REPLACE "\\t" "\t" value "${value}")
  string(REPLACE "\\xe9" "é" data "${data}")
  wine_reg(add "${key}${subkey}" /v "${value}" /t ${type} /d "${data}" /f)
endforeach()
wine_reg(add "${key}\\Empty" /f)
wine_reg(add "${class_key}\\shell\\open\\command" /ve /d "\"C:\\Program Files\\App\\app.exe\" \"%1\"" /f)
execute_process(COMMAND wineserver -w)

# Each source is converted by both programs; stdout, stderr and the exit
# code must match byte for byte.
set(failures "")
set(index 0)
foreach(source "${key}" "HKEY_CURRENT_USER\\Software\\${name}"
               "HKU\\S-1-5-21-0-0-0-1000\\Software\\${name}" "HKCR\\${name}")
  math(EXPR index "${index} + 1")
  execute_process(COMMAND "${NATIVE}" "${source}" -r
      OUTPUT_FILE "${WORK}/native-${index}.nsh" ERROR_FILE "${WORK}/native-${index}.txt"
      RESULT_VARIABLE native_code)
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" "${source}" -r
      OUTPUT_FILE "${WORK}/wine-${index}.nsh" ERROR_FILE "${WORK}/wine-${index}.txt"
      RESULT_VARIABLE wine_code)
  file(READ "${WORK}/native-${index}.nsh" native_script HEX)
  file(READ "${WORK}/wine-${index}.nsh" wine_script HEX)
  file(READ "${WORK}/native-${index}.txt" native_messages HEX)
  file(READ "${WORK}/wine-${index}.txt" wine_messages HEX)
  if(NOT native_code EQUAL wine_code)
    string(APPEND failures "${source}: exit code ${native_code} natively, ${wine_code} under Wine\n")
  endif()
  if(NOT native_script STREQUAL wine_script)
    string(APPEND failures "${source}: scripts differ: ${WORK}/native-${index}.nsh, wine-${index}.nsh\n")
  endif()
  if(NOT native_messages STREQUAL wine_messages)
    string(APPEND failures "${source}: messages differ: ${WORK}/native-${index}.txt, wine-${index}.txt\n")
  endif()
  if(native_script STREQUAL "")
    string(APPEND failures "${source}: no script at all\n")
  endif()
endforeach()

wine_reg(delete "${key}" /f)
wine_reg(delete "${class_key}" /f)
execute_process(COMMAND wineserver -w)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
