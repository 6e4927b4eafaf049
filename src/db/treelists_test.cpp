// The tree with the database's own posting lists: what the tests of the btree layer, which hold
// their lists in memory, can't see of POSTINGSFILE.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "db/database.h"
#include "postings/blockstore.h"
#include "support/pages.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

TEST(TreeLists, FirstWordGetsTheFirstPostingBlock) {
  TestDb t;
  EXPECT_TRUE(InsertTree(t.db(), "zebra", 0).ok());
  EXPECT_EQ(testing::describe(FetchPage(t.db().tree(), 1)), "L #1 bytes 30 keys 1 next -3: zebra@400");
  EXPECT_EQ(t.file(POSTINGSFILE).size(), 408u);
}

TEST(TreeLists, KnownWordRewritesItsLeafOnlyWhenItsListMoves) {
  // With gf 1.5 the blocks hold 1, 2, 3, 4, 6, 8, 12, ... offsets: a list moves when it grows
  // out of a full block.
  const std::set<int> movesAt = {2, 3, 4, 5, 7, 9, 13};
  TestDb t(64, 1.5);
  InsertTree(t.db(), "zebra", 0);
  const int64_t lastByte = pageOffset(t.db().tree(), 2) - 1;
  for (int i = 2; i <= 14; ++i) {
    // A rewrite of the page puts back the fill byte that this overwrites.
    t.db().tree().file().writeAt(lastByte, "Z", 1);
    POSTINGSPTR before = treesearch(t.db().tree(), 1, "zebra");
    InsertTree(t.db(), "zebra", i * 10);
    POSTINGSPTR after = treesearch(t.db().tree(), 1, "zebra");
    const bool rewritten = t.file(BTREEFILE).back() == '0';
    EXPECT_EQ(rewritten, movesAt.count(i) == 1) << "insertion " << i;
    EXPECT_EQ(after != before, rewritten) << "insertion " << i;
    EXPECT_EQ(readPostingCount(t.db().postings(), after), i);
  }
  EXPECT_EQ(FindNumPagesInTree(t.db().tree()), 1);
}

// What a run of insertions leaves: the status of each, in order, and the condition that ended
// the run early, if one did.
struct Run {
  std::vector<Status> statuses;
  std::optional<Status> raised;
  bool operator==(const Run&) const = default;
};

Run pipelined(Database& db, const std::vector<std::string>& keys, TEXTPTR document) {
  Run run;
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const Status raised =
      statusOf([&] { insertKeys(db, views, document, [&](const Status& s) { run.statuses.push_back(s); }); });
  if (!raised.ok()) run.raised = raised;
  return run;
}

Run oneByOne(Database& db, const std::vector<std::string>& keys, TEXTPTR document) {
  Run run;
  const Status raised = statusOf([&] {
    for (const std::string& key : keys) run.statuses.push_back(InsertTree(db, key, document));
  });
  if (!raised.ok()) run.raised = raised;
  return run;
}

// A document's distinct keys: known keys from a small vocabulary, so that lists grow and move
// while keys are in flight, and new ones.
std::vector<std::string> documentKeys(std::mt19937& rng, int count) {
  std::vector<std::string> keys;
  std::uniform_int_distribution<int> kind(0, 1), letter('a', 'z'), length(1, 12);
  while (static_cast<int>(keys.size()) < count) {
    std::string key;
    if (kind(rng) == 0) {
      key = "w" + std::to_string(std::uniform_int_distribution<int>(0, 40)(rng));
    } else {
      for (int n = length(rng); n > 0; --n) key += static_cast<char>(letter(rng));
    }
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

// The pipeline hands the lists hints (prefetch) for the offsets its descents made ahead found,
// which a damaged leaf makes any number: POSTINGSFILE's lists must pass them over, and the files
// come out as one insertion after another leaves them, their freed blocks taken again in the
// same order.
TEST(TreeLists, PipelinedInsertionLeavesTheFilesOfOneInsertionAfterAnother) {
  for (const double gf : {1.5, 3.0}) {
    SCOPED_TRACE(::testing::Message() << "gf " << gf);
    TestDb a(64, gf), b(64, gf);
    std::mt19937 rng(11);
    for (TEXTPTR document = 0; document < 40; ++document) {
      const std::vector<std::string> keys = documentKeys(rng, 1 + document % 17);
      if (document == 30) {
        // Every leaf entry now points past the end of POSTINGSFILE or into the middle of a block.
        for (PAGENO page = 1; page <= FindNumPagesInTree(a.db().tree()); ++page) {
          PageHdr leaf = FetchPage(a.db().tree(), page);
          if (!leaf.isLeaf()) continue;
          for (size_t k = 0; k < leaf.KeyList.size(); ++k) leaf.KeyList[k].Posting = k % 2 ? 404 : 0x7f7f7f7f;
          for (TestDb* t : {&a, &b}) FlushPage(t->db().tree(), PageHdr(leaf));
        }
      }
      EXPECT_EQ(pipelined(a.db(), keys, document), oneByOne(b.db(), keys, document)) << "document " << document;
      EXPECT_EQ(a.file(BTREEFILE), b.file(BTREEFILE));
      EXPECT_EQ(a.file(POSTINGSFILE), b.file(POSTINGSFILE));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ftindex
