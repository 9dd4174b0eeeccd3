// The item grammar and the macro itself: argument, signature and body
// rewriting, lifetimes and bounds, the compiler host.
//
// One translation unit of the build: CMake and build.rs both compile
// exactly the files included here. To add a source, add its #include
// below (clang-format keeps them sorted) and give its internal helpers
// names no other file of this unit uses in the same namespace; the
// unit_sources test lists sources that are in no unit. README.md in this
// folder says how the units are chosen.
// unit: library=core optimise=cold

#include "args/args.cpp"
#include "bound/inferred_bound.cpp"
#include "builder/builder.cpp"
#include "builder/format.cpp"
#include "builder/parse_back.cpp"
#include "builder/template_lexer.cpp"
#include "expand/assoc_impl_trait.cpp"
#include "expand/context.cpp"
#include "expand/expand.cpp"
#include "expand/lint_suppress.cpp"
#include "expand/pattern_bindings.cpp"
#include "expand/positional_arg.cpp"
#include "expand/transform_block.cpp"
#include "expand/transform_sig.cpp"
#include "hosts/compiler/c_abi.cpp"
#include "lib/compile_error.cpp"
#include "lib/quorel.cpp"
#include "lifetime/collect_lifetimes.cpp"
#include "lifetime/impl_trait_bound.cpp"
#include "parse/item.cpp"
#include "receiver/has_self.cpp"
#include "receiver/mut_pat.cpp"
#include "receiver/replace_self.cpp"
#include "receiver/token_search.cpp"
#include "syntax/dump.cpp"
#include "syntax/grammar_attr.cpp"
#include "syntax/grammar_generics.cpp"
#include "syntax/grammar_item.cpp"
#include "syntax/grammar_item_adt.cpp"
#include "syntax/grammar_item_decl.cpp"
#include "syntax/grammar_item_fn.cpp"
#include "syntax/grammar_item_parts.cpp"
#include "syntax/grammar_item_trait_impl.cpp"
#include "syntax/grammar_pattern.cpp"
#include "syntax/grammar_type.cpp"
#include "syntax/view_scan.cpp"
#include "syntax/views.generated.cpp"
