# The build and the package, as users get them.
#
#   unit_sources       every C++ source is in exactly one unit of src/units/
#   cxx17_gcc/_clang   every unit compiles as -std=c++17 -pedantic-errors
#                      -Wall -Wextra -Werror with g++ and with clang++
#   host_flags         a build for another --target takes host C++ flags only
#   package            `cargo package` is silent and carries no test support,
#                      and a user crate builds and runs against the .crate
#   no_compiler        a CXX that does not run is one error that says how to
#                      install a compiler
#   cargo_install      `cargo install --path . --features cli` gives a
#                      working quorel-expand
set(build_tests ${CMAKE_SOURCE_DIR}/tests/build)
add_test(NAME unit_sources COMMAND ${build_tests}/unit_sources.sh ${CMAKE_SOURCE_DIR})

foreach(pair "gcc=g++" "clang=clang++")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 compiler)
  find_program(QUOREL_CXX17_${name} ${compiler})
  if(QUOREL_CXX17_${name})
    add_test(NAME cxx17_${name}
      COMMAND ${build_tests}/cxx17.sh ${QUOREL_CXX17_${name}} ${CMAKE_SOURCE_DIR}
              ${CMAKE_BINARY_DIR}/cxx17-${name})
  else()
    message(STATUS "${compiler} not found: cxx17_${name} is not registered")
  endif()
endforeach()

if(NOT QUOREL_CARGO_TESTS OR QUOREL_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Asan")
  return()
endif()
get_filename_component(cargo_bin ${CARGO} DIRECTORY)
foreach(name host_flags package cargo_install no_compiler)
  add_test(NAME ${name}
    COMMAND ${build_tests}/${name}.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "PATH=${cargo_bin}:$ENV{PATH}")
endforeach()
