// quorel-expand's command line.
//
// One translation unit of the build: CMake and build.rs both compile
// exactly the files included here. To add a source, add its #include
// below (clang-format keeps them sorted) and give its internal helpers
// names no other file of this unit uses in the same namespace; the
// unit_sources test lists sources that are in no unit. README.md in this
// folder says how the units are chosen.
// unit: library=cli optimise=cold

#include "../cli/quorel-expand.cpp"
#include "../cli/rustfmt.cpp"
