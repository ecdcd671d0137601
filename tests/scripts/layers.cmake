# Includes between the folders of src/ point downwards only.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME layering COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/check-layers)
endif()
