if(NOT QUOREL_CARGO_TESTS)
  return()
endif()
# Every example is a program a user would write: each must build and run.
file(GLOB QUOREL_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.rs)
foreach(example ${QUOREL_EXAMPLES})
  get_filename_component(name ${example} NAME_WE)
  add_test(NAME example_${name}
    COMMAND ${CARGO} run --quiet --example ${name}
            --manifest-path ${CMAKE_SOURCE_DIR}/Cargo.toml
            --target-dir ${CMAKE_BINARY_DIR}/cargo-target
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(example_${name} PROPERTIES TIMEOUT 900 RESOURCE_LOCK cargo-target)
endforeach()
