# libFuzzer targets: each fuzz/NAME.cc is built with the fuzzer and the
# sanitizers, linked with the dissection core and libtrawl, and registered as
# the CTest test fuzz.NAME, which runs it over a copy of fuzz/corpus/NAME/
# for a bounded number of runs and time.
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cc)
set(WIRETALE_FUZZ_RUNS 1000000 CACHE STRING "Upper bound of inputs per fuzz test")
set(WIRETALE_FUZZ_SECONDS 60 CACHE STRING "Upper bound of seconds per fuzz test")
foreach(fuzz_source ${FUZZ_SOURCES})
  get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
  add_executable(${fuzz_name} ${fuzz_source})
  target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(${fuzz_name} PRIVATE ${CMAKE_SOURCE_DIR}/lib/trawl)
  target_link_libraries(${fuzz_name} PRIVATE netdissect trawl)
  add_test(NAME fuzz.${fuzz_name}
           COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run-fuzzer.sh $<TARGET_FILE:${fuzz_name}>
                   ${CMAKE_SOURCE_DIR}/fuzz/corpus/${fuzz_name}
                   ${CMAKE_BINARY_DIR}/fuzz-work/${fuzz_name}
                   ${WIRETALE_FUZZ_RUNS} ${WIRETALE_FUZZ_SECONDS})
  set_tests_properties(fuzz.${fuzz_name} PROPERTIES TIMEOUT 600)
endforeach()
