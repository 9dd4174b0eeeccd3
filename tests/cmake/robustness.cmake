# Robustness: nothing a user writes may crash the compiler.
#
#   fuzz_build, fuzz_<target>  the libFuzzer targets (src/**/*_fuzz.cpp), built
#                              with the `fuzz` preset (clang, address and
#                              undefined sanitizers) into fuzz-build/ here, each
#                              run for 25 s over a copy of fuzz/corpus/<target>
#   valgrind_quorel_tests      the test binary under memcheck: no leak, no
#                              invalid access (a sample of the corpus; the
#                              100,000-size and stack-measuring tests left out)
#   pathological_compiler      tests/pathological/compile.sh: the pathological
#                              programs built with the real compiler
#
# The fuzz and valgrind tests belong to plain builds only: a sanitized build
# neither nests another one nor runs under valgrind.
if(QUOREL_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Asan")
  return()
endif()

find_program(QUOREL_CLANGXX clang++)
if(QUOREL_CLANGXX)
  file(GLOB_RECURSE QUOREL_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_fuzz.cpp)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz-build)
  set(fuzz_targets)
  foreach(source ${QUOREL_FUZZERS})
    get_filename_component(name ${source} NAME_WE)
    list(APPEND fuzz_targets ${name})
  endforeach()
  string(REPLACE ";" " " fuzz_target_words "${fuzz_targets}")
  add_test(NAME fuzz_build
    COMMAND sh -c "'${CMAKE_COMMAND}' --preset fuzz -B '${fuzz_dir}' >/dev/null && \
'${CMAKE_COMMAND}' --build '${fuzz_dir}' --parallel 8 --target ${fuzz_target_words} wire_seeds"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzzers TIMEOUT 900)
  foreach(name ${fuzz_targets})
    string(REGEX REPLACE "_fuzz$" "" layer ${name})
    add_test(NAME fuzz_${layer}
      COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${fuzz_dir}/${name}
              ${CMAKE_SOURCE_DIR}/fuzz/corpus/${layer} 25)
    set_tests_properties(fuzz_${layer} PROPERTIES FIXTURES_REQUIRED fuzzers TIMEOUT 120)
  endforeach()
else()
  message(STATUS "clang++ not found: the fuzz tests are not registered")
endif()

find_program(QUOREL_VALGRIND valgrind)
if(QUOREL_VALGRIND)
  add_test(NAME valgrind_quorel_tests
    COMMAND ${QUOREL_VALGRIND} -q --error-exitcode=99 --leak-check=full
            --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
            $<TARGET_FILE:quorel_tests>
            # The stack-measuring tests read their threads' dead stacks on
            # purpose, which memcheck reports.
            --gtest_filter=-Pathological.*:ExprGrammar.DeepNestingIsBoundedByTheStack:ExprGrammar.LongChainsDoNotRecurse
            --gtest_brief=1)
  set_tests_properties(valgrind_quorel_tests PROPERTIES TIMEOUT 300
    ENVIRONMENT "QUOREL_CORPUS_SAMPLE=100")
else()
  message(STATUS "valgrind not found: the memcheck test is not registered")
endif()

if(QUOREL_CARGO_TESTS)
  add_test(NAME pathological_compiler
    COMMAND ${CMAKE_SOURCE_DIR}/tests/pathological/compile.sh $<TARGET_FILE:quorel_tests>
            $<TARGET_FILE:quorel-expand> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/pathological)
  set_tests_properties(pathological_compiler PROPERTIES TIMEOUT 900)
endif()
