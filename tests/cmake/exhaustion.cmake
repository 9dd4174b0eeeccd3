# Exhaustion: the core runs out of memory at each of its allocations in turn
# and must answer with the compile error for it, leaking nothing. A binary of
# its own, because it replaces the global allocator (which memcheck, running
# quorel_tests, would not follow).
add_executable(quorel_exhaustion_tests ${CMAKE_SOURCE_DIR}/tests/exhaustion/c_abi_exhaustion_test.cpp)
target_link_libraries(quorel_exhaustion_tests PRIVATE quorel_source GTest::gtest GTest::gtest_main)
gtest_discover_tests(quorel_exhaustion_tests DISCOVERY_TIMEOUT 60)
