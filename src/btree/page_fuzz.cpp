// Fuzz target: page decoding, FetchPage and the page dump (command p) on arbitrary bytes.
//
// The input is a whole B-TREE_FILE; its last byte picks the page size (17 to 272), so that pages
// straddle the input in every way. Properties: nothing reads past a page; a page that decodes
// encodes back to a page that decodes to the same fields and entries; decoding into a record
// that held the page before gives every field as decoding into a new one does; passing over the
// entries accepts what reading them accepts; a route kept of a non-leaf page gives the child the
// page gives, for its own keys and keys just beside them.
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "btree/page.h"
#include "btree/pagestore.h"
#include "btree/routes.h"
#include "btree/treesearch.h"
#include "console/printers.h"
#include "fuzzing.h"

namespace ftindex {
namespace {

bool samePage(const PageHdr& a, const PageHdr& b) {
  if (a.PgTypeID != b.PgTypeID || a.PgNum != b.PgNum || a.KeyList.size() != b.KeyList.size()) return false;
  if (a.isLeaf() ? a.PgNumOfNxtLfPg != b.PgNumOfNxtLfPg : a.PtrToFinalRtgPg != b.PtrToFinalRtgPg) return false;
  for (size_t k = 0; k < a.KeyList.size(); ++k) {
    const KeyRecord &x = a.KeyList[k], &y = b.KeyList[k];
    if (x.StoredKey != y.StoredKey || (a.isLeaf() ? x.Posting != y.Posting : x.PgNum != y.PgNum)) return false;
  }
  return true;
}

// Decodes the page at `bytes`; when it decodes and its entries fit, encodes and decodes it again.
void roundTrip(const unsigned char* bytes, size_t len) {
  PageHdr page;
  if (!decodePage(bytes, len, page) || !(page.isLeaf() || page.isNonLeaf())) return;
  fillIn(page);
  if (static_cast<size_t>(page.NumBytes) > len) return;
  std::vector<unsigned char> encoded(len);
  encodePage(page, encoded.data(), len);
  PageHdr again;
  fuzzing::require(decodePage(encoded.data(), len, again), "an encoded page decodes");
  fuzzing::require(samePage(page, again), "an encoded page decodes to the page encoded");
  fuzzing::require(again.NumBytes == page.NumBytes && again.NumKeys == page.NumKeys, "counts survive encoding");
}

// Every field, those a page's kind does not store included.
bool sameEveryField(const PageHdr& a, const PageHdr& b) {
  if (a.PgTypeID != b.PgTypeID || a.PgNum != b.PgNum || a.PgNumOfNxtLfPg != b.PgNumOfNxtLfPg ||
      a.NumBytes != b.NumBytes || a.NumKeys != b.NumKeys || a.PtrToFinalRtgPg != b.PtrToFinalRtgPg ||
      a.KeyList.size() != b.KeyList.size())
    return false;
  for (size_t k = 0; k < a.KeyList.size(); ++k) {
    const KeyRecord &x = a.KeyList[k], &y = b.KeyList[k];
    if (x.StoredKey != y.StoredKey || x.Posting != y.Posting || x.PgNum != y.PgNum) return false;
  }
  return true;
}

// Decodes the page at `bytes` into `reused`, which holds the page decoded before, and into a new
// record: the two agree.
void decodeIntoUsed(const unsigned char* bytes, size_t len, PageHdr& reused) {
  PageHdr fresh;
  const bool decoded = decodePage(bytes, len, fresh);
  fuzzing::require(decodePage(bytes, len, reused) == decoded, "a used record decodes as a new one");
  if (decoded) fuzzing::require(sameEveryField(fresh, reused), "a used record keeps nothing of its last page");
}

// Passing over a page's entries with skipRest() accepts the page exactly when reading them with
// next() does, and ends where they end; so does a reader that trusts a page in flushed form.
void skipAsRead(const unsigned char* bytes, size_t len) {
  PageReader read(bytes, len), skipped(bytes, len);
  if (!read.headerOk() || !(read.isLeaf() || read.isNonLeaf())) return;
  PageReader::Entry entry;
  NUMKEYS k = 0;
  while (k < read.NumKeys() && read.next(entry)) ++k;
  const bool readAll = k == read.NumKeys();
  fuzzing::require(skipped.skipRest() == readAll, "skipRest accepts the entries next accepts");
  if (readAll) fuzzing::require(skipped.position() == read.position(), "skipRest ends where the entries end");
  if (!inFlushedForm(bytes, len)) return;
  PageReader trusting(bytes, len);
  trusting.trustForm();
  fuzzing::require(readAll && trusting.skipRest() && trusting.position() == read.position(),
                   "a page in flushed form is passed over as its entries are read");
}

// A non-leaf page in flushed form, at its own number `position` as a descent finds pages, is kept
// as a route at its second passing unless its entries do not ascend; the route then leads each
// key where the page does.
void routeAsPage(const unsigned char* bytes, size_t len, PAGENO position) {
  PageReader page(bytes, len);
  if (!page.headerOk() || !page.isNonLeaf() || page.PgNum() != position || !inFlushedForm(bytes, len)) return;
  page.trustForm();
  Routes routes;
  fuzzing::require(!routes.pass(page), "a page is not kept at its first passing");
  const Routes::Route route = routes.pass(page);
  std::vector<std::string> probes = {"", "zzzzzzzzzz"};
  PageReader entries = page;
  PageReader::Entry entry;
  bool ascending = true;
  double last = 0;
  for (NUMKEYS k = 0; k < page.NumKeys() && entries.next(entry); ++k) {
    const std::string key(entry.StoredKey);
    const double value = str2dbl(key);
    ascending = ascending && (k == 0 || last < value);
    last = value;
    probes.insert(probes.end(), {key, key + "m", key.substr(0, key.empty() ? 0 : key.size() - 1)});
  }
  fuzzing::require(static_cast<bool>(route) == ascending, "a page is kept exactly when its entries ascend");
  if (route)
    for (const std::string& probe : probes) {
      const SearchKey key(probe, KeyOrder::ByKeyValue);
      fuzzing::require(route.childFor(key) == FindPageNumOfChild(page, key), "a route leads where its page leads");
    }
  // In byte order a route leads where the page leads, or leaves the key to the page.
  Routes inBytes(KeyOrder::ByBytes);
  inBytes.pass(page);
  if (const Routes::Route byBytes = inBytes.pass(page))
    for (const std::string& probe : probes) {
      const SearchKey key(probe, KeyOrder::ByBytes);
      const PAGENO child = byBytes.childFor(key);
      fuzzing::require(child == 0 || child == FindPageNumOfChild(page, key), "a route in byte order leads where its page leads");
    }
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size == 0) return 0;
  const int pageSize = PAGEHEADERSIZE + data[size - 1];

  // Exactly the bytes of each page, on the heap, so that the sanitizer sees any read past one.
  PageHdr reused;
  for (size_t start = 0; start < size; start += pageSize) {
    std::vector<unsigned char> page(data + start, data + std::min<size_t>(size, start + pageSize));
    roundTrip(page.data(), page.size());
    decodeIntoUsed(page.data(), page.size(), reused);
    skipAsRead(page.data(), page.size());
    routeAsPage(page.data(), page.size(), static_cast<PAGENO>(start / pageSize + 1));
  }

  fuzzing::writeScratch(BTREEFILE, std::string_view(reinterpret_cast<const char*>(data), size));
  PageStore store(io::MappedFile(*io::File::open(fuzzing::scratchPath(BTREEFILE), io::File::Mode::ReadOnly),
                                 io::MappedFile::Access::Read),
                  pageSize);
  const PAGENO pages = FindNumPagesInTree(store);
  for (PAGENO i = 0; i <= pages + 1; ++i) {
    printPage(fuzzing::discard(), store, i);
    fuzzing::completes([&] { FetchPage(store, i); });
  }
  return 0;
}
