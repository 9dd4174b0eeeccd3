// The parser machinery, the printer and the expression grammar: most of
// the time of an expansion is spent here.
//
// One translation unit of the build: CMake and build.rs both compile
// exactly the files included here. To add a source, add its #include
// below (clang-format keeps them sorted) and give its internal helpers
// names no other file of this unit uses in the same namespace; the
// unit_sources test lists sources that are in no unit. README.md in this
// folder says how the units are chosen.
// unit: library=core optimise=hot

#include "builder/skeleton.cpp"
#include "hosts/compiler/wire.cpp"
#include "hosts/compiler/wire_writer.cpp"
#include "syntax/arena.cpp"
#include "syntax/ast.cpp"
#include "syntax/grammar_expr.cpp"
#include "syntax/grammar_expr_control.cpp"
#include "syntax/grammar_expr_postfix.cpp"
#include "syntax/grammar_expr_primary.cpp"
#include "syntax/grammar_path.cpp"
#include "syntax/grammar_stmt.cpp"
#include "syntax/keywords.cpp"
#include "syntax/node.cpp"
#include "syntax/parser.cpp"
#include "syntax/printer.cpp"
#include "syntax/visitor.cpp"
#include "tokens/token.cpp"
#include "tokens/token_arena.cpp"
#include "tokens/token_store.cpp"
