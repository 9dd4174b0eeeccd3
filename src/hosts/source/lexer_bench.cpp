// Lexing the generated trait and impl of bench/generate.h, 10 to 10,000
// methods: tokens per second and time per token and per method.
#include <benchmark/benchmark.h>

#include <string>

#include "../../../bench/inputs.h"
#include "hosts/source/lexer.h"

namespace quorel::hosts::source {
namespace {

void BM_Lex(benchmark::State& state) {
  const bench::TraitAndImpl& input =
      bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  const std::string texts[] = {std::string(input.trait_item.host->text()),
                               std::string(input.impl_item.host->text())};
  size_t bytes = 0;
  for (const std::string& text : texts) bytes += text.size();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      SourceHost host(text);
      auto lexed = lex(host);
      if (!lexed) {
        state.SkipWithError(lexed.error().message.c_str());
        return;
      }
      benchmark::DoNotOptimize(*lexed);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  bench::report(state, input.trees(), input.methods);
}
BENCHMARK(BM_Lex)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorel::hosts::source
