# The uninstall file that PROGRAM writes for INPUT stops a makensis older
# than 3.06: with NSIS_PACKEDVERSION redefined to that of an older release
# (or undefined) makensis fails with the file's message, with that of 3.06
# or later it compiles.
file(MAKE_DIRECTORY ${WORK})
set(uninstall ${WORK}/uninstall.nsh)
execute_process(COMMAND ${PROGRAM} ${INPUT} -o ${WORK}/script.nsh -un ${uninstall}
    RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "conversion of ${INPUT} ended with ${status}:\n${messages}")
endif()
set(message "This uninstall file needs NSIS 3.06 or later")
# version packed as makensis defines it, and whether it must compile
foreach(row "0x03005000;no" "0x02046000;no" "none;no" "0x03006000;yes" "0x03008030;yes")
  list(GET row 0 version)
  list(GET row 1 compiles)
  if(version STREQUAL "none")
    set(define "!undef NSIS_PACKEDVERSION\n")
  else()
    set(define "!undef NSIS_PACKEDVERSION\n!define NSIS_PACKEDVERSION ${version}\n")
  endif()
  file(WRITE ${WORK}/installer.nsi
      "${define}"
      "SilentInstall silent\n"
      "RequestExecutionLevel user\n"
      "OutFile \"${WORK}/installer.exe\"\n"
      "Section\n"
      "WriteUninstaller \"$EXEDIR\\uninstall.exe\"\n"
      "SectionEnd\n"
      "Section \"Uninstall\"\n"
      "!include /CHARSET=CP1252 \"${uninstall}\"\n"
      "SectionEnd\n")
  execute_process(COMMAND ${MAKENSIS} -V2 ${WORK}/installer.nsi
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(compiles AND NOT status EQUAL 0)
    message(FATAL_ERROR "NSIS_PACKEDVERSION ${version}: makensis refused the file:\n${output}")
  endif()
  if(NOT compiles)
    string(FIND "${output}" "${message}" found)
    if(status EQUAL 0 OR found EQUAL -1)
      message(FATAL_ERROR
          "NSIS_PACKEDVERSION ${version}: makensis did not stop with the message:\n${output}")
    endif()
  endif()
endforeach()
