# Includes between the rooms of src/ point downwards only; the check itself
# is run on small trees that break each rule once.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME layering COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/check-layers)
  set(KALVOREN_LAYER_TREES ${CMAKE_CURRENT_LIST_DIR}/../data/layers)
  add_test(NAME layering_check.down
           COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/check-layers ${KALVOREN_LAYER_TREES}/down)
  foreach(case
      "up|capture/stage.h includes regfile/pieces/: not a lower layer"
      "across|registry/walk.h includes regfile/reading/: regfile and registry never include each other"
      "unranked|newroom/thing.h: its folder newroom/ has no rank")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 tree)
    list(GET parts 1 message)
    # The check names the include and fails with exit 1.
    add_test(NAME layering_check.${tree}
             COMMAND sh -c "sh \"$0\" \"$1\"; echo \"exit $?\""
                     ${PROJECT_SOURCE_DIR}/scripts/check-layers ${KALVOREN_LAYER_TREES}/${tree})
    set_tests_properties(layering_check.${tree} PROPERTIES
                         PASS_REGULAR_EXPRESSION "${message}[^\n]*\nexit 1")
  endforeach()
endif()
