# The native program reads a Wine prefix's registry as the Windows build
# reads it under Wine: in a prefix of its own, keys added with "reg add" are
# converted with -r by both programs, which must write the same bytes. The
# native program comes from the native build tree (scripts/test-all builds
# it first); without it the test is skipped.
if(CMAKE_CROSSCOMPILING)
  set(KALVOREN_DIFFERENTIAL_WORK ${CMAKE_CURRENT_BINARY_DIR}/wineprefix_differential)
  add_test(NAME wineprefix_native_matches_wine
      COMMAND ${CMAKE_COMMAND}
          -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
          -DPROGRAM=$<TARGET_FILE:kalvoren>
          -DNATIVE=${PROJECT_SOURCE_DIR}/build/native/kalvoren
          -DPREFIX=${KALVOREN_DIFFERENTIAL_WORK}/prefix
          -DWORK=${KALVOREN_DIFFERENTIAL_WORK}
          -P ${CMAKE_CURRENT_LIST_DIR}/wineprefix/differential.cmake)
  set_tests_properties(wineprefix_native_matches_wine PROPERTIES
      ENVIRONMENT "KALVOREN_WINEPREFIX=${KALVOREN_DIFFERENTIAL_WORK}/prefix"
      SKIP_REGULAR_EXPRESSION "native program missing"
      TIMEOUT 300
      # One of the longest tests: started first, before the many short
      # GoogleTest cases, even when CTest has no timings from earlier runs.
      COST 100)
endif()
