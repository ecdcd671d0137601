# The round trips of the install-time backup (-backup), roundtrip/backup.py:
# a machine holding data where the REG file writes and deletes, installed
# and uninstalled under Wine. The Windows build runs kalvoren.exe under Wine
# for every mode; the native build runs the NSIS header case, whose makensis
# on Linux runs the native program.
kalvoren_require_wine_tools("the backup round trips")

if(CMAKE_CROSSCOMPILING)
  set(BACKUP_CASES ansi unicode twice uninstall-twice intruder view64 view64-on-32 shctx-user
      shctx-all diff live)
else()
  set(BACKUP_CASES header)
endif()
foreach(case ${BACKUP_CASES})
  add_test(NAME backup_roundtrip.${case}
      COMMAND ${KALVOREN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/roundtrip/backup.py
          ${CMAKE_BINARY_DIR}/backup-roundtrip $<TARGET_FILE:kalvoren> ${case})
  set_tests_properties(backup_roundtrip.${case} PROPERTIES TIMEOUT 900 COST 90)
endforeach()
