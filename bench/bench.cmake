# Benchmarks: built with the rest, never run by CTest. bench/run builds them
# and runs the whole benchmark; bench/run.sh BUILD_DIR
# generates the trace and measures the reading paths; see that script.
add_executable(gen-trace ${CMAKE_SOURCE_DIR}/bench/gen-trace.cc)
target_compile_options(gen-trace PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(gen-trace PRIVATE trawl)
add_executable(bench-measure ${CMAKE_SOURCE_DIR}/bench/measure.cc)
# The compile benchmark's filter compiler (bench/filter.sh).
add_executable(bench-filter ${CMAKE_SOURCE_DIR}/bench/bench-filter.cc)
target_compile_options(bench-filter PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(bench-filter PRIVATE trawl)
# The live-capture benchmark's traffic generator (bench/live-flood.sh).
add_executable(bench-flood ${CMAKE_SOURCE_DIR}/bench/flood.cc)
# The filter machine alone, plain against translated (bench-bpf TRACE EXPR).
add_executable(bench-bpf ${CMAKE_SOURCE_DIR}/bench/bench-bpf.cc)
target_compile_options(bench-bpf PRIVATE -fno-exceptions -fno-rtti)
target_include_directories(bench-bpf PRIVATE ${CMAKE_SOURCE_DIR}/lib/trawl)
target_link_libraries(bench-bpf PRIVATE trawl)
