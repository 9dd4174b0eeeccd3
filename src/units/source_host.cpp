// The source host: the Rust lexer and source spans, for quorel-expand.
// unit: library=source optimise=hot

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
