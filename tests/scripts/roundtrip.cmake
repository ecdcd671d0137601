# The round trip against the registry editor, on the Windows build under Wine:
# whatever the editor makes of a REG file, the installer built from
# kalvoren.exe's script must make too, but for the documented differences.
# Each REG file is one test; they share one pristine prefix made per run.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KALVOREN_PYTHON3 python3)
find_program(KALVOREN_MAKENSIS makensis)
if(NOT KALVOREN_PYTHON3 OR NOT KALVOREN_MAKENSIS)
  if(DEFINED ENV{CI})
    message(FATAL_ERROR "python3 or makensis missing: scripts/install-deps installs them")
  endif()
  message(WARNING "python3 or makensis missing: the round-trip tests are left out")
  return()
endif()

set(ROUNDTRIP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/roundtrip/roundtrip.py)
set(ROUNDTRIP_WORK ${CMAKE_BINARY_DIR}/roundtrip)

# roundtrip_test(NAME FIXTURE ARGS...): one run of roundtrip.py with ARGS,
# in the prefix that the fixture FIXTURE makes.
function(roundtrip_test name fixture)
  add_test(NAME ${name} COMMAND ${KALVOREN_PYTHON3} ${ROUNDTRIP_SCRIPT} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture})
endfunction()

add_test(NAME roundtrip_prefix
    COMMAND ${KALVOREN_PYTHON3} ${ROUNDTRIP_SCRIPT} prefix ${ROUNDTRIP_WORK})
set_tests_properties(roundtrip_prefix PROPERTIES FIXTURES_SETUP roundtrip_prefix)

file(GLOB ROUNDTRIP_FIXTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/*.reg)
file(GLOB ROUNDTRIP_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.reg)
foreach(source ${ROUNDTRIP_FIXTURES} ${ROUNDTRIP_EXAMPLES})
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  roundtrip_test(roundtrip.${folder}.${stem} roundtrip_prefix
      regfile ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
endforeach()

# REG lines as users write them by hand, slips included: each row of
# reading_rows.py in each encoding, in both modes.
execute_process(COMMAND ${KALVOREN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/roundtrip/reading_rows.py
    OUTPUT_VARIABLE ROUNDTRIP_ROWS OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/roundtrip/reading_rows.py)
string(REPLACE "\n" ";" ROUNDTRIP_ROWS "${ROUNDTRIP_ROWS}")
foreach(row ${ROUNDTRIP_ROWS})
  foreach(encoding ansi utf16 utf8)
    foreach(mode row row-utf8)
      roundtrip_test(roundtrip_${mode}.${row}.${encoding} roundtrip_prefix
          ${mode} ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${row} ${encoding})
    endforeach()
  endforeach()
endforeach()

# The live converter: keys made by the editor in one prefix, converted with -r
# there, installed into a fresh one. The file's first section is the key.
file(GLOB ROUNDTRIP_LIVE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/live/*.reg)
foreach(source ${ROUNDTRIP_LIVE})
  get_filename_component(stem ${source} NAME_WE)
  roundtrip_test(roundtrip.live.${stem} roundtrip_prefix
      live ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
endforeach()

# The same round trips in a 64-bit prefix, whose registry has two views: the
# 64-bit editor imports and exports, kalvoren.exe converts with -64, and the
# 32-bit installer must leave both views as the editor does. The live case
# also holds the native program, reading the prefix's files, to the bytes
# kalvoren.exe writes under Wine.
set(ROUNDTRIP_WORK64 ${ROUNDTRIP_WORK}/view64)
add_test(NAME roundtrip64_prefix
    COMMAND ${KALVOREN_PYTHON3} ${ROUNDTRIP_SCRIPT} prefix64 ${ROUNDTRIP_WORK64})
set_tests_properties(roundtrip64_prefix PROPERTIES FIXTURES_SETUP roundtrip64_prefix)
file(GLOB ROUNDTRIP64_FIXTURES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/view64/*.reg)
foreach(source ${ROUNDTRIP64_FIXTURES})
  get_filename_component(stem ${source} NAME_WE)
  roundtrip_test(roundtrip64.${stem} roundtrip64_prefix
      regfile64 ${ROUNDTRIP_WORK64} $<TARGET_FILE:kalvoren> ${source})
endforeach()
file(GLOB ROUNDTRIP64_LIVE CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/view64/live/*.reg)
foreach(source ${ROUNDTRIP64_LIVE})
  get_filename_component(stem ${source} NAME_WE)
  add_test(NAME roundtrip64.live.${stem}
      COMMAND ${KALVOREN_PYTHON3} ${ROUNDTRIP_SCRIPT} live64 ${ROUNDTRIP_WORK64}
          $<TARGET_FILE:kalvoren> ${PROJECT_SOURCE_DIR}/build/native/kalvoren ${source})
  set_tests_properties(roundtrip64.live.${stem} PROPERTIES
      FIXTURES_REQUIRED roundtrip64_prefix
      SKIP_REGULAR_EXPRESSION "native program missing")
endforeach()

# -64 on 32-bit Windows: the same files converted with -64 in the 32-bit
# prefix, where every key must land in the only view there is, with its
# literal path, as the 32-bit editor imports the file.
foreach(source ${ROUNDTRIP64_FIXTURES})
  get_filename_component(stem ${source} NAME_WE)
  roundtrip_test(roundtrip64on32.${stem} roundtrip_prefix
      regfile64on32 ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
endforeach()

# -shctx: one installer run per shell context against the editor's import
# of the file with its roots moved to that context's hive; with -64 in the
# 64-bit prefix (the shctx and view64 files) and in the 32-bit one (the
# files of both views); live keys too.
file(GLOB ROUNDTRIP_SHCTX CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/shctx/*.reg)
file(GLOB ROUNDTRIP_SHCTX_LIVE CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/shctx/live/*.reg)
foreach(context current all)
  foreach(source ${ROUNDTRIP_SHCTX})
    get_filename_component(stem ${source} NAME_WE)
    roundtrip_test(roundtrip_shctx.${context}.${stem} roundtrip_prefix
        regfile-shctx-${context} ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
  endforeach()
  foreach(source ${ROUNDTRIP_SHCTX} ${ROUNDTRIP64_FIXTURES})
    get_filename_component(stem ${source} NAME_WE)
    roundtrip_test(roundtrip64_shctx.${context}.${stem} roundtrip64_prefix
        regfile64-shctx-${context} ${ROUNDTRIP_WORK64} $<TARGET_FILE:kalvoren> ${source})
  endforeach()
  foreach(source ${ROUNDTRIP64_FIXTURES})
    get_filename_component(stem ${source} NAME_WE)
    roundtrip_test(roundtrip64on32_shctx.${context}.${stem} roundtrip_prefix
        regfile64on32-shctx-${context} ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
  endforeach()
  foreach(source ${ROUNDTRIP_SHCTX_LIVE})
    get_filename_component(stem ${source} NAME_WE)
    roundtrip_test(roundtrip_shctx.live.${context}.${stem} roundtrip_prefix
        live-shctx-${context} ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
  endforeach()
endforeach()

# The same round trips with -utf8 and a Unicode installer, plus the files of
# unicode/ whose characters no code page holds; in this mode nothing may be
# lost.
file(GLOB ROUNDTRIP_UNICODE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/unicode/*.reg)
foreach(source ${ROUNDTRIP_FIXTURES} ${ROUNDTRIP_EXAMPLES} ${ROUNDTRIP_UNICODE})
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  roundtrip_test(roundtrip_utf8.${folder}.${stem} roundtrip_prefix
      regfile-utf8 ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
endforeach()
file(GLOB ROUNDTRIP_UNICODE_LIVE CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/unicode/live/*.reg)
foreach(source ${ROUNDTRIP_LIVE} ${ROUNDTRIP_UNICODE_LIVE})
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(folder ${folder} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  roundtrip_test(roundtrip_utf8.live.${folder}.${stem} roundtrip_prefix
      live-utf8 ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
endforeach()

# Every type and size, exactly: the files of types/ and the live keys of
# types/live/, each in the default mode's Unicode installer, in an ANSI
# installer and with -utf8. Nothing may lose its type or meet a limit of
# makensis (the harness fails on the warnings that would say so).
file(GLOB ROUNDTRIP_TYPES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/types/*.reg)
file(GLOB ROUNDTRIP_TYPES_LIVE CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/types/live/*.reg)
foreach(mode regfile regfile-ansi regfile-utf8)
  foreach(source ${ROUNDTRIP_TYPES})
    get_filename_component(stem ${source} NAME_WE)
    roundtrip_test(roundtrip_types.${mode}.${stem} roundtrip_prefix
        ${mode} ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
  endforeach()
endforeach()
foreach(mode live live-ansi live-utf8)
  foreach(source ${ROUNDTRIP_TYPES_LIVE})
    get_filename_component(stem ${source} NAME_WE)
    roundtrip_test(roundtrip_types.${mode}.${stem} roundtrip_prefix
        ${mode} ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${source})
  endforeach()
endforeach()

# Captures: each folder of capture/ holds a pair of exports, BEFORE and
# AFTER, and the options of the conversion; the diff's installer and
# uninstaller run over BEFORE's import (see capture.py).
file(GLOB ROUNDTRIP_CAPTURES CONFIGURE_DEPENDS LIST_DIRECTORIES true
    ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/capture*)
foreach(pair ${ROUNDTRIP_CAPTURES})
  if(IS_DIRECTORY ${pair})
    get_filename_component(stem ${pair} NAME)
    roundtrip_test(roundtrip_capture.${stem} roundtrip_prefix
        capture ${ROUNDTRIP_WORK} $<TARGET_FILE:kalvoren> ${PROJECT_SOURCE_DIR}/build/native/kalvoren ${pair})
  endif()
endforeach()

# Real setups built by the tests (a Windows Installer package made with wixl,
# an NSIS setup), each captured from whole-registry exports and with
# -capture, by the native program and by kalvoren.exe (see setups.py), in
# the default mode with an ANSI installer, with -utf8, and with -64 in the
# 64-bit prefix.
find_program(KALVOREN_WIXL wixl)
if(NOT KALVOREN_WIXL AND DEFINED ENV{CI})
  message(FATAL_ERROR "wixl missing: scripts/install-deps installs it")
endif()
foreach(setup msi nsis)
  if(setup STREQUAL "msi" AND NOT KALVOREN_WIXL)
    message(WARNING "wixl missing: the capture of a Windows Installer package is left out")
    continue()
  endif()
  foreach(mode ansi utf8 64)
    set(work ${ROUNDTRIP_WORK})
    set(fixture roundtrip_prefix)
    if(mode STREQUAL "64")
      set(work ${ROUNDTRIP_WORK64})
      set(fixture roundtrip64_prefix)
    endif()
    add_test(NAME roundtrip_setup.${setup}.${mode}
        COMMAND ${KALVOREN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/roundtrip/setups.py ${work}
            $<TARGET_FILE:kalvoren> ${PROJECT_SOURCE_DIR}/build/native/kalvoren ${setup} ${mode})
    set_tests_properties(roundtrip_setup.${setup}.${mode} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endforeach()
endforeach()
