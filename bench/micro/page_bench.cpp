// Encoding and decoding a full page, leaf and non-leaf, at the benchmark page size (256) and a
// larger one: every fetch decodes a page and every flush encodes one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "btree/keyorder.h"
#include "btree/page.h"
#include "micro/words.h"

namespace ftindex::bench {
namespace {

// A page of `type` holding as many sorted distinct keys as fit in `pageSize` bytes.
PageHdr fullPage(char type, int pageSize) {
  std::vector<std::string> words = makeWords(4096);
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) { return str2dbl(a) < str2dbl(b); });
  words.erase(std::unique(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
                return CompareKeys(a, b) == kKeysEqual;
              }), words.end());
  PageHdr page;
  page.PgTypeID = type;
  page.PgNum = 7;
  page.PgNumOfNxtLfPg = 8;
  page.PtrToFinalRtgPg = 9;
  for (size_t i = 0; i < words.size(); ++i) {
    page.KeyList.push_back(KeyRecord{static_cast<PAGENO>(i + 10), words[i], static_cast<POSTINGSPTR>(400 + 8 * i)});
    fillIn(page);
    if (page.NumBytes > pageSize) {
      page.KeyList.pop_back();
      break;
    }
  }
  fillIn(page);
  return page;
}

void BM_encodePage(benchmark::State& state) {
  const int pageSize = static_cast<int>(state.range(1));
  const PageHdr page = fullPage(state.range(0) ? kLeaf : kNonLeaf, pageSize);
  std::vector<unsigned char> buf(pageSize);
  for (auto _ : state) {
    encodePage(page, buf.data(), buf.size());
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetLabel(std::to_string(page.NumKeys) + " keys");
  state.SetBytesProcessed(state.iterations() * pageSize);
}
BENCHMARK(BM_encodePage)->ArgsProduct({{1, 0}, {256, 4096}})->ArgNames({"leaf", "pagesize"});

void BM_decodePage(benchmark::State& state) {
  const int pageSize = static_cast<int>(state.range(1));
  const PageHdr page = fullPage(state.range(0) ? kLeaf : kNonLeaf, pageSize);
  std::vector<unsigned char> buf(pageSize);
  encodePage(page, buf.data(), buf.size());
  PageHdr decoded;
  for (auto _ : state) {
    bool ok = decodePage(buf.data(), buf.size(), decoded);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(decoded.KeyList.data());
  }
  state.SetLabel(std::to_string(page.NumKeys) + " keys");
  state.SetBytesProcessed(state.iterations() * pageSize);
}
BENCHMARK(BM_decodePage)->ArgsProduct({{1, 0}, {256, 4096}})->ArgNames({"leaf", "pagesize"});

}  // namespace
}  // namespace ftindex::bench
