// The generated trait and impl of bench/generate.h, lexed once per size and
// kept for the whole benchmark run, and the counters every benchmark of the
// macro reports: tokens per second, time per token and time per method.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "generate.h"
#include "hosts/source/lexer.h"
#include "tokens/token.h"

namespace quorel::bench {

// Every tree, groups included, at every depth.
inline size_t count_trees(const tokens::TokenStream& stream) {
  size_t count = 0;
  for (const tokens::TokenTree& t : stream) {
    ++count;
    if (t.is_group()) count += count_trees(t.stream());
  }
  return count;
}

struct LexedItem {
  std::unique_ptr<hosts::source::SourceHost> host;  // owns the text the tokens view
  tokens::TokenStream tokens;
  size_t trees = 0;
};

inline LexedItem lex_item(std::string text) {
  LexedItem item;
  item.host = std::make_unique<hosts::source::SourceHost>(std::move(text));
  syntax::Result<tokens::TokenStream> lexed = hosts::source::lex(*item.host);
  if (!lexed) throw std::runtime_error("generated input does not lex: " + lexed.error().message);
  item.tokens = std::move(*lexed);
  item.trees = count_trees(item.tokens);
  return item;
}

// One trait of `methods` declarations and its impl.
struct TraitAndImpl {
  int methods = 0;
  LexedItem trait_item;
  LexedItem impl_item;
  size_t trees() const { return trait_item.trees + impl_item.trees; }
};

inline const TraitAndImpl& trait_and_impl(int methods, BodyKind body) {
  static std::map<std::pair<int, BodyKind>, TraitAndImpl> cache;
  auto [it, fresh] = cache.try_emplace({methods, body});
  if (fresh) {
    it->second.methods = methods;
    it->second.trait_item = lex_item(generate_trait("Api", methods));
    it->second.impl_item = lex_item(generate_impl("Api", methods, body));
  }
  return it->second;
}

// tokens: trees per second; per_token and per_method: seconds each (shown
// with a unit prefix: 1.5u is 1.5 µs).
inline void report(benchmark::State& state, size_t trees, int methods) {
  using benchmark::Counter;
  state.counters["trees"] = double(trees);
  state.counters["tokens"] = Counter(double(trees), Counter::kIsIterationInvariantRate);
  state.counters["per_token"] =
      Counter(double(trees), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["per_method"] =
      Counter(double(methods), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// Sizes 10, 100, 1,000 and 10,000 methods, for both body kinds
// (arg 1: 0 realistic, 1 self-dense).
inline void sizes(benchmark::internal::Benchmark* b) {
  for (int body = 0; body < 2; ++body) {
    for (int n : {10, 100, 1000, 10000}) b->Args({n, body});
  }
  b->ArgNames({"methods", "self_dense"});
}

inline BodyKind body_arg(const benchmark::State& state) {
  return state.range(1) == 0 ? BodyKind::Realistic : BodyKind::SelfDense;
}

}  // namespace quorel::bench
