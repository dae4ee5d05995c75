# Golden cases: one CTest test per tests/golden/*.case, each run by
# golden-run in one process against the wiretale binary.
add_executable(golden-run ${CMAKE_SOURCE_DIR}/tests/golden-run.cc)
target_link_libraries(golden-run PRIVATE trawl)
target_compile_definitions(golden-run PRIVATE WIRETALE_VERSION="${PROJECT_VERSION}")

file(GLOB GOLDEN_CASES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/golden/*.case)
foreach(case_file ${GOLDEN_CASES})
  get_filename_component(case_stem ${case_file} NAME_WE)
  add_test(NAME golden.${case_stem}
           COMMAND golden-run --wiretale $<TARGET_FILE:wiretale> ${case_file})
endforeach()
