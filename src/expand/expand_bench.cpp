// The macro's C++ work on generated traits and impls of 10 to 10,000 async
// methods (bench/generate.h): reading and printing the item untouched, the
// whole expansion, and the expansion of a whole file through the source host.
// Every benchmark reports tokens per second and the time per token and per
// method; the cost per method must not grow with the number of methods.
#include <benchmark/benchmark.h>

#include "../../bench/inputs.h"
#include "expand/expand_bench_util.h"
#include "hosts/source/expand_source.h"
#include "lib/quorel.h"
#include "parse/item_test_util.h"

namespace quorel {
namespace {

using bench::LexedItem;
using bench::TraitAndImpl;

void BM_ParseAndPrintItem(benchmark::State& state) {
  const TraitAndImpl& input = bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  for (auto _ : state) {
    for (const LexedItem* item : {&input.trait_item, &input.impl_item}) {
      syntax::Result<parse::Item> parsed = parse::read_item(item->tokens);
      if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
      }
      benchmark::DoNotOptimize(parse::print_item(*parsed));
    }
  }
  bench::report(state, input.trees(), input.methods);
}
BENCHMARK(BM_ParseAndPrintItem)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

void BM_ExpandAttribute(benchmark::State& state) {
  const TraitAndImpl& input = bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  for (auto _ : state) {
    if (!bench::expand_trait_and_impl(input, state)) return;
  }
  bench::report(state, input.trees(), input.methods);
}
BENCHMARK(BM_ExpandAttribute)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

// What `quorel-expand` does with a file: lex, find the invocations, expand
// each (a one-method warm-up trait and impl, then the measured pair) and print
// the result as text.
void BM_ExpandSourceFile(benchmark::State& state) {
  const int methods = int(state.range(0));
  const std::string text = bench::generate_crate("#[quorel]", methods, bench::body_arg(state));
  size_t trees = 0;
  {
    hosts::source::SourceHost host(text);
    trees = bench::count_trees(*hosts::source::lex(host));
  }
  for (auto _ : state) {
    hosts::source::SourceHost host(text);
    auto result = hosts::source::expand_source(host, expand_attribute);
    if (!result || !result->errors.empty()) {
      state.SkipWithError("the generated file does not expand");
      return;
    }
    benchmark::DoNotOptimize(result->text);
  }
  bench::report(state, trees, methods);
}
BENCHMARK(BM_ExpandSourceFile)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

// One method whose body is long: `self.a, ` repeated `terms` times inside a
// macro call (renamed token by token), then inside an array expression
// (parsed, renamed in the tree). The time per token must stay flat.
void BM_ExpandLongBody(benchmark::State& state) {
  const int terms = int(state.range(0));
  std::string list;
  for (int i = 0; i < terms; ++i) list += "self.a, ";
  const bench::LexedItem item =
      bench::lex_item("impl Api for Service { async fn long(&self) -> usize { let v = vec![" +
                      list + "]; let w = [" + list + "]; v.len() + w.len() } }");
  const tokens::TokenStream no_args;
  for (auto _ : state) {
    tokens::PlainHost host;
    Expansion expansion = expand_attribute(no_args, item.tokens, host);
    if (expansion.error) {
      state.SkipWithError(expansion.error->message.c_str());
      return;
    }
    benchmark::DoNotOptimize(expansion.tokens);
  }
  bench::report(state, item.trees, 1);
}
BENCHMARK(BM_ExpandLongBody)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgName("terms")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorel
