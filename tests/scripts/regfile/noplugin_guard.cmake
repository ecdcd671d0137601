# With -noplugin, a value over a standard makensis's limits is written with
# NSIS's own command after a compile-time guard: PROGRAM's script of each
# row stops MAKENSIS with an error that names the key and the value. A
# makensis whose strings are long enough passes the guard (shown with the
# string, which makensis itself takes at any length).
file(MAKE_DIRECTORY ${WORK})
string(REPEAT "00," 3099 zeros)
string(REPEAT "61," 1600 letters)
string(REPEAT "x" 1100 long_text)
# name of the value; its data in the REG file; compiles with NSIS_MAX_STRLEN 8192
set(rows
    "Blob|hex:${zeros}00|no"
    "None|hex(0):${zeros}00|no"
    "Multi|hex(7):${letters}00,00|no"
    "Path|\"${long_text}\"|yes")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 data)
  list(GET fields 2 long_strings_compile)
  set(case ${WORK}/${name})
  file(MAKE_DIRECTORY ${case})
  file(WRITE ${case}/source.reg
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kalvoren Guard]\r\n\"${name}\"=${data}\r\n")
  execute_process(COMMAND ${PROGRAM} ${case}/source.reg -noplugin -o ${case}/script.nsh
      RESULT_VARIABLE status ERROR_VARIABLE messages)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the conversion ended with ${status}:\n${messages}")
  endif()
  foreach(strings "standard" "8192")
    if(strings STREQUAL "standard")
      set(define "")
    else()
      set(define "!undef NSIS_MAX_STRLEN\n!define NSIS_MAX_STRLEN 8192\n")
    endif()
    file(WRITE ${case}/installer.nsi
        "${define}"
        "SilentInstall silent\n"
        "RequestExecutionLevel user\n"
        "OutFile \"${case}/installer.exe\"\n"
        "Section\n"
        "!include /CHARSET=CP1252 \"${case}/script.nsh\"\n"
        "SectionEnd\n")
    execute_process(COMMAND ${MAKENSIS} -V2 ${case}/installer.nsi
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(strings STREQUAL "standard")
      string(FIND "${output}" "HKEY_CURRENT_USER\\Software\\Kalvoren Guard, value \"${name}\":"
          named)
      if(status EQUAL 0 OR named EQUAL -1)
        message(FATAL_ERROR
            "${name}: a standard makensis did not stop naming the key and value:\n${output}")
      endif()
    elseif(long_strings_compile AND NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: makensis with long strings refused the script:\n${output}")
    endif()
  endforeach()
endforeach()
