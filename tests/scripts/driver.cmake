# The whole program from its command line: streams, exit codes, a full disk,
# interrupts.
if(CMAKE_CROSSCOMPILING)
  set(KALVOREN_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  set(KALVOREN_RUNNER "")
endif()
add_test(NAME program_streams
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/driver/program_streams.sh
        $<TARGET_FILE:kalvoren> ${CMAKE_CURRENT_BINARY_DIR}/program_streams ${KALVOREN_RUNNER})
set_tests_properties(program_streams PROPERTIES
    ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")

# Interrupts during a conversion remove the run's temporary files and keep
# the old outputs.
add_test(NAME program_interrupts
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/driver/interrupts.sh
        $<TARGET_FILE:kalvoren> ${CMAKE_CURRENT_BINARY_DIR}/program_interrupts ${KALVOREN_RUNNER})
set_tests_properties(program_interrupts PROPERTIES
    ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEPREFIX=${KALVOREN_NO_WINEPREFIX}"
    TIMEOUT 300)

# -capture with the platform's own processes, folders and signals; natively,
# where the snapshots read a small Wine prefix that the script makes (the
# Windows build's capture is a round trip: setups.py).
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME program_capture
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/driver/capture_command.sh
          $<TARGET_FILE:kalvoren> ${CMAKE_CURRENT_BINARY_DIR}/program_capture)
  set_tests_properties(program_capture PROPERTIES TIMEOUT 120)
endif()
