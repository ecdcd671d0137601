# The REG-file examples end to end. Natively: each example converts and its
# script and uninstall file compile with makensis inside a minimal installer
# (the round-trip fixtures too), and the output
# with -s matches the committed expected script. In the Windows build: the
# same comparison with the program run under Wine, so both builds are shown
# to write the same bytes.
#
# The comparison uses -s because the folders differ between the two hosts
# (this system's own folder table on POSIX, the Wine prefix's folders under
# Wine); with substitution off the output depends on the REG file alone.
file(GLOB KALVOREN_REG_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.reg)
set(KALVOREN_REG_EXPECTED ${CMAKE_CURRENT_LIST_DIR}/../data/regfile/expected)
set(KALVOREN_REG_WORK ${CMAKE_CURRENT_BINARY_DIR}/regfile)

if(NOT CMAKE_CROSSCOMPILING)
  find_program(KALVOREN_MAKENSIS makensis)
endif()

# A command longer than makensis reads on one line must compile as the
# script wraps it.
if(NOT CMAKE_CROSSCOMPILING AND KALVOREN_MAKENSIS)
  add_test(NAME regfile_makensis_long_line
      COMMAND ${CMAKE_COMMAND}
          -DPROGRAM=$<TARGET_FILE:kalvoren> -DMAKENSIS=${KALVOREN_MAKENSIS}
          -DINPUT=${PROJECT_SOURCE_DIR}/tests/data/roundtrip/long_line.reg
          -DWORK=${KALVOREN_REG_WORK}/long_line
          -P ${CMAKE_CURRENT_LIST_DIR}/regfile/makensis.cmake)
  set_tests_properties(regfile_makensis_long_line PROPERTIES
      ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
endif()

foreach(example ${KALVOREN_REG_EXAMPLES})
  get_filename_component(name ${example} NAME_WE)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME regfile_expected_wine_${name}
        COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:kalvoren> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DINPUT=${example} -DEXPECTED=${KALVOREN_REG_EXPECTED}/${name}.nsh
            -DOUTPUT=${KALVOREN_REG_WORK}/${name}-wine.nsh
            -P ${CMAKE_CURRENT_LIST_DIR}/regfile/compare.cmake)
    set_tests_properties(regfile_expected_wine_${name} PROPERTIES
        ENVIRONMENT "KALVOREN_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  else()
    add_test(NAME regfile_expected_${name}
        COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:kalvoren>
            -DINPUT=${example} -DEXPECTED=${KALVOREN_REG_EXPECTED}/${name}.nsh
            -DOUTPUT=${KALVOREN_REG_WORK}/${name}-expected.nsh
            -P ${CMAKE_CURRENT_LIST_DIR}/regfile/compare.cmake)
    set_tests_properties(regfile_expected_${name} PROPERTIES
        ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
  endif()
endforeach()

# Every example and round-trip fixture: the script and its uninstall file
# compile with makensis, without a warning.
file(GLOB KALVOREN_REG_FIXTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/*.reg)
if(NOT CMAKE_CROSSCOMPILING AND KALVOREN_MAKENSIS)
  foreach(input ${KALVOREN_REG_EXAMPLES} ${KALVOREN_REG_FIXTURES})
    get_filename_component(name ${input} NAME_WE)
    get_filename_component(folder ${input} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    add_test(NAME regfile_makensis_${folder}_${name}
        COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:kalvoren> -DMAKENSIS=${KALVOREN_MAKENSIS}
            -DINPUT=${input} -DWORK=${KALVOREN_REG_WORK}/${folder}-${name}
            -P ${CMAKE_CURRENT_LIST_DIR}/regfile/makensis.cmake)
    set_tests_properties(regfile_makensis_${folder}_${name} PROPERTIES
        ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
  endforeach()
endif()

# The uninstall file's version check stops an older makensis, and so do the
# guards of -noplugin a standard makensis; the scripts and uninstall files of
# -64 and -shctx compile like the others.
if(NOT CMAKE_CROSSCOMPILING AND KALVOREN_MAKENSIS)
  add_test(NAME regfile_makensis_version_check
      COMMAND ${CMAKE_COMMAND}
          -DPROGRAM=$<TARGET_FILE:kalvoren> -DMAKENSIS=${KALVOREN_MAKENSIS}
          -DINPUT=${PROJECT_SOURCE_DIR}/examples/sample.reg
          -DWORK=${KALVOREN_REG_WORK}/version_check
          -P ${CMAKE_CURRENT_LIST_DIR}/regfile/version_check.cmake)
  set_tests_properties(regfile_makensis_version_check PROPERTIES
      ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
  add_test(NAME regfile_makensis_noplugin_guard
      COMMAND ${CMAKE_COMMAND}
          -DPROGRAM=$<TARGET_FILE:kalvoren> -DMAKENSIS=${KALVOREN_MAKENSIS}
          -DWORK=${KALVOREN_REG_WORK}/noplugin_guard
          -P ${CMAKE_CURRENT_LIST_DIR}/regfile/noplugin_guard.cmake)
  set_tests_properties(regfile_makensis_noplugin_guard PROPERTIES
      ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
  # Bytes that are no character of the script's encoding, in the data, the
  # warnings copied by -w and the arguments.
  add_test(NAME regfile_makensis_text_bytes
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/regfile/text_bytes.sh $<TARGET_FILE:kalvoren>
          ${KALVOREN_MAKENSIS} ${KALVOREN_REG_WORK}/text_bytes)
  set_tests_properties(regfile_makensis_text_bytes PROPERTIES
      ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
  file(GLOB KALVOREN_VIEW_FIXTURES CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/view64/*.reg
      ${PROJECT_SOURCE_DIR}/tests/data/roundtrip/shctx/*.reg)
  foreach(input ${KALVOREN_REG_EXAMPLES} ${KALVOREN_VIEW_FIXTURES})
    get_filename_component(name ${input} NAME_WE)
    foreach(options "-64" "-shctx" "-64;-shctx")
      string(REPLACE ";" "" tag "${options}")
      add_test(NAME regfile_makensis${tag}_${name}
          COMMAND ${CMAKE_COMMAND}
              -DPROGRAM=$<TARGET_FILE:kalvoren> -DMAKENSIS=${KALVOREN_MAKENSIS}
              "-DOPTIONS=${options}" -DINPUT=${input}
              -DWORK=${KALVOREN_REG_WORK}/options${tag}-${name}
              -P ${CMAKE_CURRENT_LIST_DIR}/regfile/makensis.cmake)
      set_tests_properties(regfile_makensis${tag}_${name} PROPERTIES
          ENVIRONMENT "WINEPREFIX=${KALVOREN_NO_WINEPREFIX}")
    endforeach()
  endforeach()
endif()
