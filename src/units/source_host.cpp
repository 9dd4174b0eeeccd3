// The source host: the Rust lexer and source spans, for quorel-expand; and
// the reference encoder of the compiler host's answer, for the tests.
//
// One translation unit of the build: CMake and build.rs both compile
// exactly the files included here. To add a source, add its #include
// below (clang-format keeps them sorted) and give its internal helpers
// names no other file of this unit uses in the same namespace; the
// unit_sources test lists sources that are in no unit. README.md in this
// folder says how the units are chosen.
// unit: library=source optimise=hot

#include "hosts/compiler/wire_encode.cpp"
#include "hosts/source/doc_comment.cpp"
#include "hosts/source/escapes.cpp"
#include "hosts/source/expand_source.cpp"
#include "hosts/source/invocations.cpp"
#include "hosts/source/layout_tokens.cpp"
#include "hosts/source/lexer.cpp"
#include "hosts/source/print_tokens.cpp"
#include "hosts/source/source_host.cpp"
#include "hosts/source/unicode_tables.cpp"
#include "hosts/source/utf8.cpp"
