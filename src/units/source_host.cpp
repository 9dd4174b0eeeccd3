// The source host: the Rust lexer and source spans, for quorel-expand.
//
// One translation unit of the build (see README.md in this folder for how
// units are chosen and how to add a source). CMake and build.rs both
// compile exactly the files included here.
// unit: library=source optimise=hot

#include "hosts/source/source_host.cpp"
#include "hosts/source/doc_comment.cpp"
#include "hosts/source/escapes.cpp"
#include "hosts/source/expand_source.cpp"
#include "hosts/source/invocations.cpp"
#include "hosts/source/lexer.cpp"
#include "hosts/source/print_tokens.cpp"
#include "hosts/source/unicode_tables.cpp"
#include "hosts/source/utf8.cpp"
