# The typed views, generated from the node-kind table by src/syntax/gen_views.py.
#
#   views_generated   the checked-in views.generated.* and
#                     generated_views_test_util.h are what the table gives
#   views_generator   the generator refuses bad layouts (a misspelt kind, a
#                     layout the next child cannot decide) and takes good ones
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "python3 not found: views_generated and views_generator are not registered")
  return()
endif()
add_test(NAME views_generated
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/src/syntax/gen_views.py --check)
add_test(NAME views_generator
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/src/syntax/gen_views.py --self-test)
