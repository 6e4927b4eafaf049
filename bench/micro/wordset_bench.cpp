// The document word set: every word of a document goes in, each distinct word comes out once.
#include <benchmark/benchmark.h>

#include "micro/words.h"
#include "text/wordset.h"

namespace ftindex::bench {
namespace {

// A document of 4 * distinct words, each of the `distinct` words about four times.
void BM_WordSet(benchmark::State& state) {
  const size_t distinct = static_cast<size_t>(state.range(0));
  const std::vector<std::string> vocabulary = makeWords(distinct);
  std::vector<std::string> document;
  for (int pass = 0; pass < 4; ++pass)
    for (size_t i = 0; i < distinct; ++i) document.push_back(vocabulary[(i * 7 + pass) % distinct]);
  WordSet words;
  std::string_view word;
  for (auto _ : state) {
    words.inithash();
    for (const std::string& w : document) words.inhash(w);
    while (words.hgetnext(word) == 1) benchmark::DoNotOptimize(word.data());
    words.hfree();
  }
  state.SetItemsProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_WordSet)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace ftindex::bench
