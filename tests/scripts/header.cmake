# The NSIS header, nsis/Kalvoren.nsh, with makensis on Linux and the native
# program it runs: builds that check where the commands go, what a failing
# conversion and a warning do, how the program is found (no installer is
# run); and round trips whose installers run under Wine, for a REG file and
# for a key of a Wine prefix, in Unicode and ANSI installers.
# In the Windows build, makensis.exe under Wine builds with kalvoren.exe:
# round trips from REG files in a folder the code page cannot spell, and
# failing builds. No Windows makensis can be built in CI: the tests are
# skipped unless NSISWIN names the folder that holds NSIS/makensis.exe
# (NSISWIN=... ctest --preset win32 -R header).
if(CMAKE_CROSSCOMPILING)
  find_program(KALVOREN_PYTHON3 python3)
  find_program(KALVOREN_MAKENSIS makensis)
  if(KALVOREN_PYTHON3 AND KALVOREN_MAKENSIS)  # as the round trips' prefix needs
    foreach(case regfile-windows-unicode regfile-windows-ansi failures-windows)
      add_test(NAME header_roundtrip.${case}
          COMMAND ${KALVOREN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/header/header_roundtrip.py ${case}
              ${CMAKE_BINARY_DIR}/roundtrip $<TARGET_FILE:kalvoren> ${PROJECT_SOURCE_DIR}/nsis
              ${PROJECT_SOURCE_DIR}/tests/data/header)
      set_tests_properties(header_roundtrip.${case} PROPERTIES
          FIXTURES_REQUIRED roundtrip_prefix SKIP_RETURN_CODE 77 TIMEOUT 600)
    endforeach()
  endif()
  return()
endif()
kalvoren_require_wine_tools("the header tests")

set(HEADER_TEST_SOURCE ${CMAKE_CURRENT_LIST_DIR}/header)
set(HEADER_TEST_WORK ${CMAKE_BINARY_DIR}/header-tests)
set(HEADER_TEST_ARGUMENTS $<TARGET_FILE:kalvoren> ${PROJECT_SOURCE_DIR}/nsis
    ${PROJECT_SOURCE_DIR}/tests/data/header)

foreach(case several_places failing_conversion refused_text interrupted script_refused warning_counted
    program_lookup)
  add_test(NAME header.${case}
      COMMAND ${KALVOREN_PYTHON3} ${HEADER_TEST_SOURCE}/header_build.py ${case}
          ${HEADER_TEST_WORK}/${case} ${HEADER_TEST_ARGUMENTS})
endforeach()

add_test(NAME header_roundtrip_prefix
    COMMAND ${KALVOREN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/roundtrip/roundtrip.py prefix
        ${HEADER_TEST_WORK}/roundtrip)
# The longest tests: started before the many short ones (see wineprefix.cmake).
set_tests_properties(header_roundtrip_prefix PROPERTIES
    FIXTURES_SETUP header_prefix TIMEOUT 300 COST 100)
foreach(case regfile-unicode regfile-ansi key-unicode key-ansi)
  add_test(NAME header_roundtrip.${case}
      COMMAND ${KALVOREN_PYTHON3} ${HEADER_TEST_SOURCE}/header_roundtrip.py ${case}
          ${HEADER_TEST_WORK}/roundtrip ${HEADER_TEST_ARGUMENTS})
  set_tests_properties(header_roundtrip.${case} PROPERTIES
      FIXTURES_REQUIRED header_prefix TIMEOUT 600 COST 90)
endforeach()
