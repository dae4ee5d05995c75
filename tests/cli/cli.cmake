# Command-line checks written as shell scripts: each runs the built program
# on files it makes in a temporary directory. Exit status 77 is a skip.
add_test(NAME cli.compressed
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/compressed.sh $<TARGET_FILE:wiretale>
                 $<TARGET_FILE:golden-run> ${CMAKE_SOURCE_DIR})
add_test(NAME cli.same-file
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/same-file.sh $<TARGET_FILE:wiretale>
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(cli.compressed cli.same-file PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME cli.manual
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/manual.sh $<TARGET_FILE:wiretale>
                 ${CMAKE_SOURCE_DIR})
add_test(NAME cli.completion
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/completion.sh $<TARGET_FILE:wiretale>
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(cli.manual cli.completion PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME cli.secrets
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/secrets.sh $<TARGET_FILE:wiretale>)
