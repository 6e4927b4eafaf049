// The key value of a word and the comparison of two keys: every step of a descent compares the
// key sought with the entries of a page.
#include <benchmark/benchmark.h>

#include "btree/keyorder.h"
#include "micro/words.h"

namespace ftindex::bench {
namespace {

void BM_str2dbl(benchmark::State& state) {
  const std::vector<std::string> words = makeWords(1024);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(str2dbl(words[i++ & 1023]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_str2dbl);

void BM_CompareKeys(benchmark::State& state) {
  const std::vector<std::string> words = makeWords(1025);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompareKeys(words[i & 1023], words[(i & 1023) + 1]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareKeys);

}  // namespace
}  // namespace ftindex::bench
