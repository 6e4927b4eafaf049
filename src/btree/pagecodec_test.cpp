#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "btree/page.h"
#include "support/pages.h"
#include "support/treefile.h"

namespace ftindex {
namespace {

using testing::child;
using testing::describe;
using testing::entry;
using testing::le32;
using testing::leafPage;
using testing::nonLeafPage;
using testing::pageImage;
using testing::withWord;

constexpr int kPageSize = 64;

bool decode(const std::string& bytes, size_t len, PageHdr& page) {
  return decodePage(reinterpret_cast<const unsigned char*>(bytes.data()), len, page);
}

// Inserting an entry where a leaf lies gives the bytes that encoding the leaf with the entry
// gives, wherever the entry goes: first, among the others, last, into an empty leaf.
TEST(PageCodec, AnEntryInsertedInPlaceEncodesAsTheLeafWithIt) {
  const std::vector<KeyRecord> entries = {entry("cat", 400), entry("dog", 408), entry("eel", 416)};
  for (size_t at = 0; at <= entries.size(); ++at) {
    for (const bool empty : {false, true}) {
      if (empty && at > 0) continue;
      SCOPED_TRACE(::testing::Message() << "at " << at << (empty ? ", empty leaf" : ""));
      const PageHdr before = leafPage(7, empty ? std::vector<KeyRecord>{} : entries, 9);
      std::vector<KeyRecord> withNew = before.KeyList;
      withNew.insert(withNew.begin() + at, entry("ant", 424));
      std::string bytes = pageImage(before, kPageSize);
      size_t start = PAGEHEADERSIZE;
      for (size_t k = 0; k < at; ++k) start += before.KeyList[k].diskSize();
      insertLeafEntry(reinterpret_cast<unsigned char*>(bytes.data()), start, before.NumBytes, "ant", 424);
      EXPECT_EQ(bytes, pageImage(leafPage(7, withNew, 9), kPageSize));
    }
  }
}

TEST(PageCodec, BothKindsSurviveARoundTrip) {
  const PageHdr pages[] = {
      leafPage(1, {}),
      leafPage(7, {entry("cat", 400), entry("dog", 408), entry("eel", -5)}, 9),
      nonLeafPage(1, {}, 4),
      nonLeafPage(12, {child(3, "cat"), child(8, "dog")}, 2),
  };
  for (const PageHdr& page : pages) {
    SCOPED_TRACE(::testing::Message() << page.PgTypeID << " page " << page.PgNum);
    PageHdr decoded;
    ASSERT_TRUE(decode(pageImage(page, kPageSize), kPageSize, decoded));
    EXPECT_EQ(describe(decoded), describe(page));
  }
}

TEST(PageCodec, FreshRootOfA64BytePage) {
  testing::TreeFile t(64);
  std::string want = "L" + le32(1) + le32(NONEXTLEAF) + le32(17) + le32(0) + std::string(47, '0');
  EXPECT_EQ(t.bytes(), want);
}

TEST(PageCodec, PagesAreLaidOutFieldByField) {
  struct Case {
    PageHdr page;
    std::string bytes;
  };
  const Case cases[] = {
      {leafPage(1, {entry("zebra", 400)}),
       "L" + le32(1) + le32(NONEXTLEAF) + le32(30) + le32(1) + le32(5) + "zebra" + le32(400) +
           std::string(34, '0')},
      {nonLeafPage(1, {child(3, "dog")}, 2),
       "N" + le32(1) + le32(28) + le32(1) + le32(2) + le32(3) + le32(3) + "dog" +
           std::string(36, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.PgTypeID);
    EXPECT_EQ(pageImage(c.page, kPageSize), c.bytes);
  }
  EXPECT_EQ(cases[0].page.NumBytes, 30);  // 17 + 5 + 8
}

PageHdr twoEntryPage(bool leaf) {
  return leaf ? leafPage(1, {entry("cat", 400), entry("dog", 408)})
              : nonLeafPage(1, {child(3, "cat"), child(8, "dog")}, 2);
}

TEST(PageCodec, DamagedPagesAreRefused) {
  // A valid page of two entries, damaged by one word written at `offset` (none: -1) and then
  // decoded from its first `len` bytes. The bytes past `len` stay those of the valid page, so a
  // decoder that read past its end would accept the page.
  struct Damage {
    const char* what;
    bool leaf;
    int offset;
    int32_t value;
    int len;
  };
  // Leaf:     NumKeys at 13, entries at 17 (KeyLen) and 28 (KeyLen), NumBytes 39.
  // Non-leaf: NumKeys at 9, entries at 17 (child, KeyLen at 21) and 28 (child, KeyLen at 32).
  const Damage cases[] = {
      {"more entries than the page holds", true, 13, 3, kPageSize},
      {"negative NumKeys", true, 13, -1, kPageSize},
      {"NumKeys near the int range", true, 13, INT32_MAX, kPageSize},
      {"negative KeyLen", true, 17, -1, kPageSize},
      {"key running past the end", true, 28, 40, kPageSize},
      {"last posting cut off", true, -1, 0, 38},
      {"header cut off", true, -1, 0, 10},
      {"type byte only", true, -1, 0, 1},
      {"non-leaf: negative NumKeys", false, 9, -1, kPageSize},
      {"non-leaf: negative KeyLen", false, 21, -1, kPageSize},
      {"non-leaf: more entries than the page holds", false, 9, 3, kPageSize},
      {"non-leaf: last key cut off", false, -1, 0, 38},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::string bytes = pageImage(twoEntryPage(d.leaf), kPageSize);
    if (d.offset >= 0) bytes = withWord(bytes, d.offset, d.value);
    PageHdr decoded;
    EXPECT_FALSE(decode(bytes, d.len, decoded));
  }
  PageHdr decoded;
  EXPECT_FALSE(decode("", 0, decoded));
}

// Only a page exactly as encodePage writes one is in flushed form: what a reader may then pass
// over unchecked.
TEST(PageCodec, FlushedFormIsExactlyWhatEncodingWrites) {
  struct Case {
    const char* what;
    bool leaf;
    int offset;  // a byte changed to `byte` (none: -1)
    char byte;
    bool flushed;
  };
  // Both kinds of two-entry page end their entries at 39 (see DamagedPagesAreRefused).
  const Case cases[] = {
      {"leaf as encoded", true, -1, 0, true},
      {"non-leaf as encoded", false, -1, 0, true},
      {"leaf: NumBytes past its entries", true, 9, 40, false},
      {"non-leaf: NumBytes short of its entries", false, 5, 38, false},
      {"a byte other than the fill after the entries", true, 39, 'x', false},
      {"the last byte of the fill changed", false, kPageSize - 1, 0, false},
      {"a key running past the end", true, 28, 40, false},
      {"an illegal type byte", true, 0, 'X', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = pageImage(twoEntryPage(c.leaf), kPageSize);
    if (c.offset >= 0) bytes[c.offset] = c.byte;
    EXPECT_EQ(inFlushedForm(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), c.flushed);
  }
}

TEST(PageCodec, IllegalTypeByteGivesOnlyTypeAndNumber) {
  std::string bytes = pageImage(twoEntryPage(true), kPageSize);
  bytes[0] = 'X';
  PageHdr decoded;
  ASSERT_TRUE(decode(bytes, kPageSize, decoded));
  EXPECT_EQ(decoded.PgTypeID, 'X');
  EXPECT_EQ(decoded.PgNum, 1);
  EXPECT_FALSE(decoded.isLeaf());
  EXPECT_FALSE(decoded.isNonLeaf());
  EXPECT_TRUE(decoded.KeyList.empty());
  EXPECT_FALSE(decode(bytes, 3, decoded));  // even its number is cut off
}

}  // namespace
}  // namespace ftindex
