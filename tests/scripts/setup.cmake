# The context-menu setup end to end: the real kalvoren-menu.exe under Wine in
# a fresh prefix and a headless X server per scenario, its boxes answered with
# keys, the registry read back. Windows build only, since it needs the setup
# and the converter as Windows programs.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(KALVOREN_MAKENSIS makensis)
find_program(KALVOREN_XVFB Xvfb)
find_program(KALVOREN_XDOTOOL xdotool)
if(NOT KALVOREN_MAKENSIS OR NOT KALVOREN_XVFB OR NOT KALVOREN_XDOTOOL)
  message(WARNING "makensis, Xvfb or xdotool missing: the setup scenarios are not run "
                  "(scripts/install-deps installs them)")
  return()
endif()

set(SETUP_TEST_SOURCE ${CMAKE_CURRENT_LIST_DIR}/setup)
set(SETUP_TEST_ROOT ${CMAKE_BINARY_DIR}/setup-tests)

# Helpers that run inside the prefix: one reads an open box, one starts the
# registered command the way the shell does.
foreach(helper box_probe run_verb)
  add_executable(setup_${helper} ${SETUP_TEST_SOURCE}/${helper}.cpp)
  target_link_options(setup_${helper} PRIVATE -static)
endforeach()

add_test(NAME setup_pristine_prefix
    COMMAND sh ${SETUP_TEST_SOURCE}/make-prefix.sh ${SETUP_TEST_ROOT}/pristine)
set_tests_properties(setup_pristine_prefix PROPERTIES
    FIXTURES_SETUP setup_prefix TIMEOUT 300)

set(SETUP_SCENARIOS
    first_run_adds
    second_run_removes
    declining_add_changes_nothing
    declining_remove_changes_nothing
    presence_is_the_command_value
    converter_missing
    converter_on_path
    paths_with_spaces
    entry_converts_reg_file)
foreach(scenario ${SETUP_SCENARIOS})
  add_test(NAME setup_${scenario}
      COMMAND sh ${SETUP_TEST_SOURCE}/scenarios.sh ${scenario})
  set_tests_properties(setup_${scenario} PROPERTIES
      FIXTURES_REQUIRED setup_prefix
      TIMEOUT 300
      ENVIRONMENT "SETUP_TEST_ROOT=${SETUP_TEST_ROOT};SETUP_PRISTINE_PREFIX=${SETUP_TEST_ROOT}/pristine;SETUP_EXE=${CMAKE_BINARY_DIR}/kalvoren-menu.exe;CONVERTER_EXE=$<TARGET_FILE:kalvoren>;BOX_PROBE_EXE=$<TARGET_FILE:setup_box_probe>;RUN_VERB_EXE=$<TARGET_FILE:setup_run_verb>")
endforeach()
