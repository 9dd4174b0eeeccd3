// quorel-expand's command line.
//
// One translation unit of the build (see README.md in this folder for how
// units are chosen and how to add a source). CMake and build.rs both
// compile exactly the files included here.
// unit: library=cli optimise=cold

#include "../cli/quorel-expand.cpp"
#include "../cli/rustfmt.cpp"
