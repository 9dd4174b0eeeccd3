// quorel-expand's command line.
// unit: library=cli optimise=cold

#include "../cli/quorel-expand.cpp"
#include "../cli/rustfmt.cpp"
