// The cost of reading a template, which each skeleton pays once per process.
#include <benchmark/benchmark.h>

#include "builder/quote_test_util.h"

namespace quorel::builder {
namespace {

using testing::at;
using testing::quote;
using tokens::Span;
using tokens::TokenStream;

// `out` is built before the loop, so its cost is not measured. Its span differs from the
// template's.
void BM_QuoteBoxedFutureType(benchmark::State& state) {
  const TokenStream out = quote("Vec<u8>", at(Span::input(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quote("::core::pin::Pin<Box<dyn ::core::future::Future<Output = #out> + "
              "::core::marker::Send + 'quorel>>",
              {{"out", out}}, at(Span::input(2))));
  }
}
BENCHMARK(BM_QuoteBoxedFutureType);

// The same stream fills `#body` once and `#out` twice; that it is no type does not matter, since
// `quote` makes tokens and parses nothing. `#[allow` has no identifier after `#`, so it stays an
// attribute.
void BM_QuoteBody(benchmark::State& state) {
  const TokenStream body = quote("let x = 1; x + y", at(Span::input(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quote("Box::pin(async move { "
              "if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<#out> { "
              "#[allow(unreachable_code)] return __ret; } let __ret: #out = { #body }; __ret })",
              {{"body", body}, {"out", body}}));
  }
}
BENCHMARK(BM_QuoteBody);

}  // namespace
}  // namespace quorel::builder
