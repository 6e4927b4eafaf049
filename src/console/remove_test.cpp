// Removal checked against the index that never held the removed documents: two databases built
// from the same random documents, A from all of them and B from the kept ones only, must agree
// once A's removed documents are taken out, in every walk and query over the tree, and A must pass
// the structural check with its empty leaves and the separators no leaf holds any more.
#include "db/remove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "btree/traverse.h"
#include "btree/treesearch.h"
#include "check/check.h"
#include "check/stats.h"
#include "console/printers.h"
#include "db/commands.h"
#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "postings/sizeclass.h"
#include "query/query.h"
#include "support/testdb.h"
#include "text/textstore.h"

namespace ftindex {
namespace {

using testing::TestDb;

// Words of a few letters, many of them shared between documents, and spellings that share their
// first eight letters and so one key: "interest", "interests", "interesting" all go to the key of
// whichever came first.
std::vector<std::string> vocabulary(std::mt19937& rng) {
  std::vector<std::string> words;
  for (int k = 0; k < 60; ++k) {
    std::string w;
    for (size_t len = 2 + rng() % 5; w.size() < len;) w += static_cast<char>('a' + rng() % 8);
    words.push_back(w);
  }
  for (const char* stem : {"interest", "document", "abcdefgh"})
    for (const char* suffix : {"", "s", "ing", "ed"}) words.push_back(std::string(stem) + suffix);
  return words;
}

std::string randomDocument(std::mt19937& rng, const std::vector<std::string>& words) {
  std::string text;
  for (size_t n = 1 + rng() % 20; n > 0; --n) text += words[rng() % words.size()] + (rng() % 4 ? " " : ".\n");
  return text;
}

// One database and where each of its documents (by index into the corpus) is stored.
struct Indexed {
  explicit Indexed(int pageSize, double gf) : t(pageSize, gf) {}

  void insert(size_t doc, const std::string& text) {
    const InsertOutcome outcome = insertText(t.db(), text, "");
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.toString();
    ASSERT_TRUE(outcome.refusedWords.empty());
    documentOf[*outcome.document] = doc;
  }

  // Takes document `doc` out, as it begins and ends in TEXTFILE.
  void remove(size_t doc) {
    const std::vector<int64_t> starts = documentStarts(t.db().text());
    for (size_t k = 0; k < starts.size(); ++k) {
      if (documentOf.at(static_cast<TEXTPTR>(starts[k])) != doc) continue;
      const int64_t end = k + 1 < starts.size() ? starts[k + 1] : t.db().text().file().size();
      ASSERT_TRUE(removeDocumentWords(t.db(), static_cast<TEXTPTR>(starts[k]), static_cast<TEXTPTR>(end)).ok());
      return;
    }
    FAIL() << "no document " << doc;
  }

  // The leaf scan, each key by its value with the documents of its list, in list order, by their
  // index into the corpus: what must not depend on where a database stored them.
  std::vector<std::pair<double, std::vector<size_t>>> scan() {
    std::vector<std::pair<double, std::vector<size_t>>> keys;
    const Status scanned = scanTree(t.db().tree(), [&](std::string_view key, POSTINGSPTR posting) {
      std::vector<size_t> docs;
      for (TEXTPTR e : readPostings(t.db().postings(), posting)) docs.push_back(documentOf.at(e));
      keys.emplace_back(str2dbl(key), std::move(docs));
    });
    EXPECT_TRUE(scanned.ok()) << scanned.toString();
    return keys;
  }

  // Bounds that the word filter refuses (common words) find nothing.
  std::vector<double> rangeOf(const std::string& low, const std::string& high) {
    std::vector<double> keys;
    const RangeBounds bounds(low, high, WordFormat::Letters);
    if (!bounds.usable()) return keys;
    EXPECT_TRUE(range(t.db(), bounds, [&](std::string_view key, POSTINGSPTR) {
                  keys.push_back(str2dbl(key));
                }).ok());
    return keys;
  }

  std::vector<double> prefixOf(const std::string& p) {
    std::vector<double> keys;
    EXPECT_TRUE(prefix(t.db(), p, [&](std::string_view key, POSTINGSPTR) { keys.push_back(str2dbl(key)); }).status.ok());
    return keys;
  }

  std::vector<std::tuple<double, double, double>> nearOf(double eps) {
    std::vector<std::tuple<double, double, double>> pairs;
    EXPECT_TRUE(near(t.db(), eps, [&](const KeyPair& p) {
                  pairs.emplace_back(str2dbl(p.first), str2dbl(p.second), p.distance);
                }).ok());
    EXPECT_EQ(countNear(t.db(), eps), static_cast<long long>(pairs.size()));
    return pairs;
  }

  // The blocks of POSTINGSFILE, in use (each of the smallest class that holds its list) and on
  // the free lists, tile it from its header to its end: no block is lost or freed into a class
  // not its own, which neither a lookup nor check would see.
  void expectPostingsTiled() {
    const BlockStore& store = t.db().postings();
    std::vector<std::pair<int64_t, int64_t>> blocks;  // start, end
    EXPECT_TRUE(scanTree(t.db().tree(), [&](std::string_view, POSTINGSPTR posting) {
                  const int cls = sizeClass(store.LISTSIZE(), readPostingCount(store, posting));
                  blocks.emplace_back(posting, posting + blockBytes(store.LISTSIZE(), cls));
                }).ok());
    for (int cls = 0; cls < NUMCLASSES; ++cls)
      walkFreeChain(store, cls, [&](POSTINGSPTR block) {
        blocks.emplace_back(block, block + blockBytes(store.LISTSIZE(), cls));
        return true;
      });
    std::sort(blocks.begin(), blocks.end());
    int64_t end = kPostingsHeaderSize;
    for (const auto& [start, blockEnd] : blocks) {
      EXPECT_EQ(start, end) << "a gap or an overlap";
      end = blockEnd;
    }
    EXPECT_EQ(end, store.file().size());
  }

  // The problems a structural check finds, one per line.
  std::string problems() {
    std::string lines;
    Problems problems([&](const std::string& line) { lines += line + "\n"; });
    checkDatabase(t.db(), false, problems);
    return lines;
  }

  TestDb t;
  std::map<TEXTPTR, size_t> documentOf;
};

// Every comparison of the two databases, as a query or walk over the tree sees them.
void expectSameIndex(Indexed& a, Indexed& b, std::mt19937& rng, const std::vector<std::string>& words) {
  ASSERT_EQ(a.scan(), b.scan());
  for (int k = 0; k < 10; ++k) {
    const std::string& low = words[rng() % words.size()];
    const std::string& high = words[rng() % words.size()];
    EXPECT_EQ(a.rangeOf(low, high), b.rangeOf(low, high)) << low << " " << high;
    const std::string p = low.substr(0, 1 + rng() % 3);
    EXPECT_EQ(a.prefixOf(p), b.prefixOf(p)) << p;
  }
  for (double eps : {0.0, 1e-3, 0.05, 0.3}) EXPECT_EQ(a.nearOf(eps), b.nearOf(eps)) << eps;
  EXPECT_EQ(a.problems(), "");
  EXPECT_EQ(b.problems(), "");
  a.expectPostingsTiled();
  b.expectPostingsTiled();
}

// Non-root leaves without entries, which only removal leaves behind.
int emptyLeaves(Database& db) {
  int empty = 0;
  walkInOrder(db.tree(), 1, 0, InOrderVisitor{[&](const PageHdr& leaf, int level) { empty += level > 0 && leaf.KeyList.empty(); },
                                          [](std::string_view, int) {}});
  return empty;
}

TEST(RemoveDocumentWords, LeavesTheIndexOfTheDocumentsKeptAndInsertionGoesOn) {
  int emptyLeavesSeen = 0;
  for (unsigned seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const int pageSize = 64 + 32 * static_cast<int>(rng() % 7);  // 64..256
    const double gf = rng() % 2 ? 1.5 : 2.0;
    const std::vector<std::string> words = vocabulary(rng);
    std::vector<std::string> corpus;
    for (int k = 0; k < 40; ++k) corpus.push_back(randomDocument(rng, words));
    std::vector<bool> removed(corpus.size());
    for (size_t k = 0; k < corpus.size(); ++k) removed[k] = rng() % 3 != 0;

    Indexed a(pageSize, gf), b(pageSize, gf);
    for (size_t k = 0; k < corpus.size(); ++k) {
      ASSERT_NO_FATAL_FAILURE(a.insert(k, corpus[k]));
      if (!removed[k]) {
        ASSERT_NO_FATAL_FAILURE(b.insert(k, corpus[k]));
      }
    }
    std::vector<size_t> order;
    for (size_t k = 0; k < corpus.size(); ++k)
      if (removed[k]) order.push_back(k);
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t k : order) ASSERT_NO_FATAL_FAILURE(a.remove(k));
    emptyLeavesSeen += emptyLeaves(a.t.db());
    ASSERT_NO_FATAL_FAILURE(expectSameIndex(a, b, rng, words));

    // The printers and figures walk the leaves removal left; T prints an empty leaf as the line
    // "(0) ", unindented, as it prints an empty root.
    PrintTreeInOrder(a.t.out(), a.t.db().tree(), 1, 0);
    std::istringstream shape(a.t.output());
    int emptyLines = 0;
    for (std::string line; std::getline(shape, line);) emptyLines += line == "(0) ";
    EXPECT_EQ(emptyLines, emptyLeaves(a.t.db()));
    EXPECT_TRUE(dot(a.t.db(), 1000, [](std::string_view) {}).ok());
    EXPECT_EQ(collectStats(a.t.db()).problems, 0u);

    for (size_t k = corpus.size(); k < corpus.size() + 15; ++k) {
      const std::string text = randomDocument(rng, words);
      ASSERT_NO_FATAL_FAILURE(a.insert(k, text));
      ASSERT_NO_FATAL_FAILURE(b.insert(k, text));
    }
    ASSERT_NO_FATAL_FAILURE(expectSameIndex(a, b, rng, words));
  }
  EXPECT_GT(emptyLeavesSeen, 0) << "no seed left an empty leaf behind the root";
}

TEST(RemoveDocumentWords, AnEmptiedLeafStaysInTheTreeAndItsSeparatorInTheRoot) {
  TestDb t(64);
  Database& db = t.db();
  ASSERT_TRUE(insertText(db, "ants bees", "").status.ok());
  const InsertOutcome second = insertText(db, "cats dogs", "");  // splits the root leaf
  ASSERT_TRUE(removeDocumentWords(db, *second.document, static_cast<TEXTPTR>(db.text().file().size())).ok());
  ASSERT_TRUE(removeDocumentWords(db, 0, *second.document).ok());
  EXPECT_EQ(treesearch(db.tree(), 1, "ants"), KEYNOTFOUND);
  PrintTreeInOrder(t.out(), db.tree(), 1, 0);
  EXPECT_EQ(t.output(), "(0) \nbees \n(0) \n");
  Problems problems;
  const CheckSummary summary = checkDatabase(db, false, problems);
  EXPECT_EQ(summaryLine(summary), "no problems: 3 pages, 0 keys, 0 postings, 2 documents");

  // Insertion fills the empty leaves again, each key where the separator sends it.
  ASSERT_TRUE(insertText(db, "ants dogs", "").status.ok());
  PrintTreeInOrder(t.out(), db.tree(), 1, 0);
  EXPECT_EQ(t.output(), "               ants (1) \nbees \n               dogs (1) \n");
  EXPECT_EQ(checkDatabase(db, false, problems).problems, 0u);
}

}  // namespace
}  // namespace ftindex
