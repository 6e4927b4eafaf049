// getword over a large document, the first step of every insertion, with the common-word test
// and lower-casing that follow it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "io/bytestream.h"
#include "io/file.h"
#include "micro/words.h"
#include "text/comwords.h"
#include "text/scanner.h"

namespace ftindex::bench {
namespace {

// A temporary file holding `text`, removed at the end.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    char name[] = "/tmp/ftindex-bench-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
    path_ = name;
    file_ = std::move(*io::File::open(path_, io::File::Mode::ReadOnly));
  }
  ~TextFile() { ::unlink(path_.c_str()); }
  const io::File& file() const { return file_; }

 private:
  std::string path_;
  io::File file_;
};

void BM_getword(benchmark::State& state) {
  const std::string text = makeText(4 << 20, makeWords(20000));
  const TextFile doc(text);
  std::string word;
  size_t words = 0;
  for (auto _ : state) {
    io::ByteStream in(doc.file(), 0);
    while (getword(in, word) != END_OF_TEXT) ++words;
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
