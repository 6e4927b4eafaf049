// The unicode word scanner against the letters scanner over the same ASCII text, alone and with
// the word set that indexing fills from them: the unicode format's cost on the text most
// documents are.
#include <benchmark/benchmark.h>

#include <string>

#include "micro/words.h"
#include "text/documentwords.h"
#include "text/scanner.h"
#include "text/unicodewords.h"
#include "util/bytestream.h"

namespace ftindex::bench {
namespace {

const std::string& asciiText() {
  static const std::string text = makeText(4 << 20, makeWords(20000));
  return text;
}

void BM_lettersScan(benchmark::State& state) {
  const std::string& text = asciiText();
  for (auto _ : state) {
    io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string_view word;
    while (nextWord(in, word) != kEndOfText) benchmark::DoNotOptimize(word);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_lettersScan)->Unit(benchmark::kMillisecond);

void BM_unicodeScan(benchmark::State& state) {
  const std::string& text = asciiText();
  for (auto _ : state) {
    UnicodeWords words(text);
    while (words.next()) benchmark::DoNotOptimize(words.word());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_unicodeScan)->Unit(benchmark::kMillisecond);

void BM_collectDocumentWords(benchmark::State& state) {
  const auto format = static_cast<WordFormat>(state.range(0));
  const std::string& text = asciiText();
  WordSet words;
  words.inithash();
  for (auto _ : state) {
    collectDocumentWords(text, format, words);
    words.hfree();
  }
  state.SetLabel(std::string(wordFormatName(format)));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_collectDocumentWords)
    ->Arg(static_cast<int>(WordFormat::Letters))
    ->Arg(static_cast<int>(WordFormat::Unicode))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ftindex::bench
