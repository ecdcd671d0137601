# The packages, made as the "package" target makes them (cpack with this
# build's configuration, into a folder of the tests' own): natively the
# Debian package, its contents and an install with dpkg -i on which a
# setup script with a plain !include Kalvoren.nsh builds; in the Windows
# build the zip, its contents and kalvoren.exe's version information. The
# man page's entries are held to the usage text and its exit codes to the
# README's; lintian checks the Debian package.
find_program(KALVOREN_PYTHON3 python3)
find_program(KALVOREN_MAKENSIS makensis)
find_program(KALVOREN_LINTIAN lintian)
if(NOT KALVOREN_PYTHON3 OR NOT KALVOREN_MAKENSIS OR (NOT CMAKE_CROSSCOMPILING AND NOT KALVOREN_LINTIAN))
  if(DEFINED ENV{CI})
    message(FATAL_ERROR "python3, makensis or lintian missing: scripts/install-deps installs them")
  endif()
  message(WARNING "python3, makensis or lintian missing: the package tests are left out")
  return()
endif()

set(PACKAGE_TEST_SOURCE ${CMAKE_CURRENT_LIST_DIR}/package)
set(PACKAGE_TEST_WORK ${CMAKE_BINARY_DIR}/package-tests)
set(PACKAGE_CHECK ${KALVOREN_PYTHON3} ${PACKAGE_TEST_SOURCE}/check_package.py)
set(PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

if(CMAKE_CROSSCOMPILING)
  set(PACKAGE_GENERATOR ZIP)
  set(PACKAGE_FILE ${PACKAGE_TEST_WORK}/kalvoren-${PACKAGE_VERSION}-win32.zip)
else()
  set(PACKAGE_GENERATOR DEB)
  set(PACKAGE_FILE ${PACKAGE_TEST_WORK}/kalvoren_${PACKAGE_VERSION}-1_amd64.deb)
endif()

add_test(NAME package_made
    COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
        ${CMAKE_CPACK_COMMAND} -G ${PACKAGE_GENERATOR}
        --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${PACKAGE_TEST_WORK})
set_tests_properties(package_made PROPERTIES FIXTURES_SETUP package TIMEOUT 300)

if(CMAKE_CROSSCOMPILING)
  add_test(NAME package_zip_contents
      COMMAND ${PACKAGE_CHECK} zip ${PACKAGE_FILE} ${PROJECT_SOURCE_DIR}
          ${PACKAGE_TEST_WORK}/version)
  set_tests_properties(package_zip_contents PROPERTIES FIXTURES_REQUIRED package)
else()
  add_test(NAME package_deb_contents
      COMMAND ${PACKAGE_CHECK} deb ${PACKAGE_FILE} ${PROJECT_SOURCE_DIR})
  set_tests_properties(package_deb_contents PROPERTIES FIXTURES_REQUIRED package)
  add_test(NAME package_deb_install
      COMMAND sh ${PACKAGE_TEST_SOURCE}/install_deb.sh ${PACKAGE_FILE}
          ${PACKAGE_TEST_WORK}/install)
  set_tests_properties(package_deb_install PROPERTIES
      FIXTURES_REQUIRED package SKIP_RETURN_CODE 77 TIMEOUT 300)
  add_test(NAME package_man_page
      COMMAND ${PACKAGE_CHECK} manpage ${CMAKE_BINARY_DIR}/packaging/kalvoren.1
          $<TARGET_FILE:kalvoren> ${PROJECT_SOURCE_DIR}/README.md)
endif()
