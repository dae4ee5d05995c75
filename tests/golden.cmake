# Golden cases: one CTest test per tests/golden/*.case, each run by
# golden-run in one process against the wiretale binary.  A second test per
# file, golden-ng.<stem>, runs the same cases on block-format savefiles of
# both byte orders and expects the same output.
add_executable(golden-run ${CMAKE_SOURCE_DIR}/tests/golden-run.cc)
target_link_libraries(golden-run PRIVATE trawl)
# The runner writes block-format files itself and takes the DLT -> LINKTYPE
# mapping from the library's internal header.
target_include_directories(golden-run PRIVATE ${CMAKE_SOURCE_DIR}/lib/trawl)
target_compile_definitions(golden-run PRIVATE WIRETALE_VERSION="${PROJECT_VERSION}")

file(GLOB GOLDEN_CASES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/golden/*.case)
foreach(case_file ${GOLDEN_CASES})
  get_filename_component(case_stem ${case_file} NAME_WE)
  add_test(NAME golden.${case_stem}
           COMMAND golden-run --wiretale $<TARGET_FILE:wiretale> ${case_file})
  add_test(NAME golden-ng.${case_stem}
           COMMAND golden-run --wiretale $<TARGET_FILE:wiretale>
                   --format ng --format ng-be ${case_file})
endforeach()
