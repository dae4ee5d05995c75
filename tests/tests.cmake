# Unit tests: every tests/unit/*.cc goes into one GoogleTest program.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cc)
if(UNIT_SOURCES)
  add_executable(unit_tests ${UNIT_SOURCES})
  target_link_libraries(unit_tests PRIVATE netdissect trawl GTest::gtest GTest::gtest_main)
  target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/lib/trawl
                             ${CMAKE_BINARY_DIR}/lib/trawl ${CMAKE_SOURCE_DIR}/tests)
  # Generated headers (the filter grammar's) must exist before the tests compile.
  add_dependencies(unit_tests trawl_obj)
  gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TZ=UTC")
  # Tests that run the program find it beside unit_tests.
endif()

# The public header compiles as C and the library links from a C program.
add_executable(c_api_test ${CMAKE_SOURCE_DIR}/tests/c-api.c)
target_link_libraries(c_api_test PRIVATE trawl)
add_test(NAME c-api COMMAND c_api_test)

# Golden cases and live tests are registered by the files below when present.
include(${CMAKE_SOURCE_DIR}/tests/golden.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/live/live.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/cli/cli.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/install/install.cmake OPTIONAL)
