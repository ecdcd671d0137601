# The Windows build runs the double-byte cases of the text rules and the REG
# line reader once more with Shift-JIS as the active code page (Wine takes it
# from the locale). A skipped case means the code page did not take effect,
# and fails the test.
if(CMAKE_CROSSCOMPILING)
  foreach(program string_replace_test text_rules_test reg_line_reader_test registry_case_test)
    add_test(NAME ${program}_shift_jis
        COMMAND ${program} --gtest_filter=DoubleByteCodePageTest.*)
    set_tests_properties(${program}_shift_jis PROPERTIES
        ENVIRONMENT "KALVOREN_WINEPREFIX=${KALVOREN_WINEPREFIX};LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8"
        FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
  endforeach()
endif()
