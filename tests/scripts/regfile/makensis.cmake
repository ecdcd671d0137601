# Converts INPUT with PROGRAM (and the options in OPTIONS, if given),
# writing the uninstall commands too, and
# compiles both with MAKENSIS: the script inside the install section, the
# uninstall commands inside the Uninstall section of the same installer; any
# makensis warning counts as a failure. Both files are ANSI text of the
# converter's code page, which makensis on this host is told, as makensis on
# Windows assumes it.
file(MAKE_DIRECTORY ${WORK})
set(script ${WORK}/converted.nsh)
set(uninstall ${WORK}/uninstall.nsh)
execute_process(COMMAND ${PROGRAM} ${INPUT} -o ${script} -un ${uninstall} ${OPTIONS}
    RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "conversion of ${INPUT} ended with ${status}:\n${messages}")
endif()
file(WRITE ${WORK}/installer.nsi
    "SilentInstall silent\n"
    "RequestExecutionLevel user\n"
    "OutFile \"${WORK}/installer.exe\"\n"
    "Section\n"
    "!include /CHARSET=CP1252 \"${script}\"\n"
    "WriteUninstaller \"$EXEDIR\\uninstall.exe\"\n"
    "SectionEnd\n"
    "Section \"Uninstall\"\n"
    "!include /CHARSET=CP1252 \"${uninstall}\"\n"
    "SectionEnd\n")
execute_process(COMMAND ${MAKENSIS} -V2 -WX ${WORK}/installer.nsi
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makensis refused the script or uninstall file of ${INPUT}:\n${output}")
endif()
