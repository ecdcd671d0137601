# Large REG files converted on one thread and on four write the same bytes
# (script, uninstall file, standard error, exit status), in both builds; the
# native build adds exports of the benchmark's generator.
set(KALVOREN_PIECES_FOLDERS ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/tests/data)
if(CMAKE_CROSSCOMPILING)
  add_test(NAME program_threads_same_bytes
      COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/pieces/compare_threads.py
          ${CMAKE_CURRENT_BINARY_DIR}/program_threads $<TARGET_FILE:kalvoren>
          ${CMAKE_CROSSCOMPILING_EMULATOR} -- ${KALVOREN_PIECES_FOLDERS})
else()
  add_test(NAME program_threads_same_bytes
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/pieces/with_exports.sh
          $<TARGET_FILE:generate-reg-export> ${CMAKE_CURRENT_BINARY_DIR}/program_threads
          $<TARGET_FILE:kalvoren> ${KALVOREN_PIECES_FOLDERS})
endif()
set_tests_properties(program_threads_same_bytes PROPERTIES
    ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEPREFIX=${KALVOREN_NO_WINEPREFIX}"
    TIMEOUT 600)
