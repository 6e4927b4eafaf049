// getword over a large document, the first step of every insertion, with the common-word test
// and lower-casing that follow it.
#include <benchmark/benchmark.h>

#include <string>

#include "util/bytestream.h"
#include "micro/words.h"
#include "text/comwords.h"
#include "text/scanner.h"

namespace ftindex::bench {
namespace {

void BM_getword(benchmark::State& state) {
  const std::string text = makeText(4 << 20, makeWords(20000));
  std::string word;
  size_t words = 0;
  for (auto _ : state) {
    io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    while (getword(in, word) != kEndOfText) ++words;
  }
  state.SetBytesProcessed(state.iterations() * text.size());
  state.counters["words"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_getword)->Unit(benchmark::kMillisecond);

void BM_iscommon(benchmark::State& state) {
  std::vector<std::string> words = makeWords(1000);
  for (size_t i = 0; i < words.size(); i += 3) words[i] = std::string(comwords[i % comwords.size()]);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(iscommon(words[i++ % words.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_iscommon);

}  // namespace
}  // namespace ftindex::bench
