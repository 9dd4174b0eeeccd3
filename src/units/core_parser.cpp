// The parser machinery, the printer and the expression grammar: most of the time of an expansion is
// spent here.
//
// One translation unit of the build (see README.md in this folder for how
// units are chosen and how to add a source). CMake and build.rs both
// compile exactly the files included here.
// unit: library=core optimise=hot

#include "syntax/ast.cpp"
#include "syntax/dump.cpp"
#include "syntax/grammar_expr.cpp"
#include "syntax/grammar_expr_control.cpp"
#include "syntax/grammar_expr_postfix.cpp"
#include "syntax/grammar_expr_primary.cpp"
#include "syntax/grammar_path.cpp"
#include "syntax/grammar_stmt.cpp"
#include "syntax/keywords.cpp"
#include "syntax/node.cpp"
#include "syntax/node_class.cpp"
#include "syntax/parser.cpp"
#include "syntax/printer.cpp"
#include "syntax/visitor.cpp"
#include "tokens/token.cpp"
