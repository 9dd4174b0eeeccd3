// quorel-expand's whole program behind a C entry, so that the C++ executable
// and the Rust binary cargo installs run the very same code.
#pragma once

// Runs quorel-expand with `main`'s arguments and returns its exit status.
// Never throws.
extern "C" int quorel_expand_main(int argc, char** argv);
