// One benchmark step shared by the expansion benchmarks: the trait and the
// impl of a generated input, each expanded as the compiler would call the
// macro.
#pragma once

#include <benchmark/benchmark.h>

#include "../../bench/inputs.h"
#include "lib/quorel.h"
#include "tokens/host.h"

namespace quorel::bench {

// False, with the benchmark marked failed, when an item is refused.
inline bool expand_trait_and_impl(const TraitAndImpl& input, benchmark::State& state) {
  const tokens::TokenStream no_args;
  for (const LexedItem* item : {&input.trait_item, &input.impl_item}) {
    tokens::PlainHost host;
    Expansion expansion = expand_attribute(no_args, item->tokens, host);
    if (expansion.error) {
      state.SkipWithError(expansion.error->message.c_str());
      return false;
    }
    benchmark::DoNotOptimize(expansion.tokens);
  }
  return true;
}

}  // namespace quorel::bench
