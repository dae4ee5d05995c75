# The install test: cmake --install into a temporary prefix, and a C
# program outside the tree built against it with pkg-config and with CMake.
# A program that links a library built with the sanitizers must link their
# runtimes too (with clang, the C++ parts as well).
set(TRAWL_CONSUMER_FLAGS "")
set(TRAWL_CONSUMER_LIBS "")
if(WIRETALE_SANITIZE OR WIRETALE_FUZZ)
  set(TRAWL_CONSUMER_FLAGS "-fsanitize=address,undefined")
  if(CMAKE_C_COMPILER_ID MATCHES "Clang")
    string(APPEND TRAWL_CONSUMER_FLAGS " -fsanitize-link-c++-runtime")
  endif()
  set(TRAWL_CONSUMER_LIBS "-lstdc++")
endif()
add_test(NAME install
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR} ${CMAKE_C_COMPILER} ${CMAKE_COMMAND} ${CMAKE_GENERATOR}
                 "${TRAWL_CONSUMER_FLAGS}" "${TRAWL_CONSUMER_LIBS}")
set_tests_properties(install PROPERTIES TIMEOUT 300)
