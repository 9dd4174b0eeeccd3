// The cost of the templates the macro expands for every async method.
#include <benchmark/benchmark.h>

#include <vector>

#include "builder/builder.h"

namespace quorel::builder {
namespace {

using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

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

void BM_QuoteBodyWithRepetition(benchmark::State& state) {
  const TokenStream body = quote("let x = 1; x + y", at(Span::input(1)));
  std::vector<TokenTree> args;
  for (int i = 0; i < 4; ++i) args.push_back(TokenTree::ident("__arg", Span::input(3)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quote("Box::pin(async move { #(let #args = #args;)* "
              "if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<#out> { "
              "#[allow(unreachable_code)] return __ret; } let __ret: #out = { #body }; __ret })",
              {{"args", args}, {"body", body}, {"out", body}}));
  }
}
BENCHMARK(BM_QuoteBodyWithRepetition);

}  // namespace
}  // namespace quorel::builder
