# The Windows build converts keys of Wine's registry end to end: each case
# imports its keys below HKEY_CURRENT_USER\Software under a name unique to
# the run, runs kalvoren.exe on them and compares the script, the end of the
# messages and the exit code with the case's files in registry/.
if(CMAKE_CROSSCOMPILING)
  # case | root as typed | exit code | options after -r. A DWORD of eight
  # bytes ends the walk when the plug-in, which writes it whole, is off.
  set(KALVOREN_REGISTRY_CASES
      "tree|HKCU|0|" "tree|HKEY_CURRENT_USER|0|" "missing|HKCU|2|" "broken|HKCU|8|-noplugin")
  foreach(row ${KALVOREN_REGISTRY_CASES})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 case)
    list(GET row 1 root)
    list(GET row 2 code)
    list(LENGTH row fields)
    set(options "-r")
    if(fields GREATER 3)
      list(GET row 3 extra)
      list(APPEND options ${extra})
    endif()
    add_test(NAME registry_key_${case}_${root}
        COMMAND ${CMAKE_COMMAND}
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DPROGRAM=$<TARGET_FILE:kalvoren>
            -DCASE_FILES=${CMAKE_CURRENT_LIST_DIR}/registry/${case}
            "-DOPTIONS=${options}"
            -DROOT=${root} -DEXIT_CODE=${code}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/registry_${case}_${root}
            -P ${CMAKE_CURRENT_LIST_DIR}/registry/convert_key.cmake)
    set_tests_properties(registry_key_${case}_${root} PROPERTIES
        ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endforeach()

  # A key named outside every code page on the command line: the wide
  # command line carries it, and -utf8 writes it and its values exactly.
  add_test(NAME registry_key_unicode_HKCU
      COMMAND ${CMAKE_COMMAND}
          -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
          -DPROGRAM=$<TARGET_FILE:kalvoren>
          -DCASE_FILES=${CMAKE_CURRENT_LIST_DIR}/registry/unicode
          -DROOT=HKCU -DEXIT_CODE=0 -DOPTIONS=-utf8
          "-DKEY_STEM=kalvoren-test-Цвет-😀"
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/registry_unicode_HKCU
          -P ${CMAKE_CURRENT_LIST_DIR}/registry/convert_key.cmake)
  set_tests_properties(registry_key_unicode_HKCU PROPERTIES
      ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")

  # The same key in the default mode: the ANSI functions cannot open a name
  # outside the code page, and the error says that -utf8 reads it.
  add_test(NAME registry_key_unicode_ansi_HKCU
      COMMAND ${CMAKE_COMMAND}
          -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
          -DPROGRAM=$<TARGET_FILE:kalvoren>
          -DCASE_FILES=${CMAKE_CURRENT_LIST_DIR}/registry/unicode_ansi
          -DROOT=HKCU -DEXIT_CODE=2 -DOPTIONS=-r
          "-DKEY_STEM=kalvoren-test-Цвет-😀"
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/registry_unicode_ansi_HKCU
          -P ${CMAKE_CURRENT_LIST_DIR}/registry/convert_key.cmake)
  set_tests_properties(registry_key_unicode_ansi_HKCU PROPERTIES
      ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
endif()
