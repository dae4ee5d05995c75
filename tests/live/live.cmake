# Live tests: each runs in network namespaces it makes itself, as root only
# (skipped otherwise).  Each is its own GoogleTest program.

# The filter machine against the kernel's classic-BPF interpreter.
add_executable(kernel_diff ${CMAKE_SOURCE_DIR}/tests/live/kernel-diff.cc)
target_link_libraries(kernel_diff PRIVATE trawl GTest::gtest GTest::gtest_main)
target_include_directories(kernel_diff PRIVATE ${CMAKE_SOURCE_DIR}/lib/trawl)
gtest_discover_tests(kernel_diff DISCOVERY_TIMEOUT 60 PROPERTIES LABELS live TIMEOUT 300)

# The scanner's unit tests read the token kinds from the generated grammar
# header, which lives in the build tree.
if(TARGET unit_tests)
  target_include_directories(unit_tests PRIVATE ${CMAKE_BINARY_DIR}/lib/trawl)
endif()

# Live capture with wiretale and the library on veth pairs.
add_executable(live_capture ${CMAKE_SOURCE_DIR}/tests/live/live-capture.cc)
target_link_libraries(live_capture PRIVATE trawl GTest::gtest GTest::gtest_main)
add_dependencies(live_capture wiretale)
gtest_discover_tests(live_capture DISCOVERY_TIMEOUT 60 PROPERTIES LABELS live TIMEOUT 120)
