#include "btree/insertpipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/treefile.h"
#include "util/le.h"

namespace ftindex {
namespace {

using testing::TreeFile;

// What a run of insertions leaves: the status of each, in order, and the fatal error that ended
// the run early, if one did.
struct Run {
  std::vector<Status> statuses;
  std::optional<Status> raised;
};

Run pipelined(TreeFile& t, const std::vector<std::string>& keys, TEXTPTR document) {
  Run run;
  try {
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    InsertionPipeline(t.store(), t.lists).insertAll(views, document,
                                                    [&](const Status& s) { run.statuses.push_back(s); });
  } catch (const StatusError& e) {
    run.raised = e.status();
  }
  return run;
}

Run oneByOne(TreeFile& t, const std::vector<std::string>& keys, TEXTPTR document) {
  Run run;
  try {
    for (const std::string& key : keys) run.statuses.push_back(t.insert(key, document));
  } catch (const StatusError& e) {
    run.raised = e.status();
  }
  return run;
}

void expectSameRun(const Run& pipelinedRun, const Run& oneByOneRun) {
  EXPECT_EQ(pipelinedRun.statuses, oneByOneRun.statuses);
  EXPECT_EQ(pipelinedRun.raised, oneByOneRun.raised);
}

void expectSameFiles(const TreeFile& a, const TreeFile& b) {
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_EQ(a.lists.held(), b.lists.held());
  EXPECT_EQ(a.lists.end(), b.lists.end());
}

// A document's distinct keys, drawn so that its neighbours in the pipeline often share a leaf and
// the tree splits, grows taller and moves lists while keys are in flight: known keys from a small
// vocabulary, new keys, and now and then one too long for any page.
std::vector<std::string> documentKeys(std::mt19937& rng, int count) {
  std::vector<std::string> keys;
  std::uniform_int_distribution<int> kind(0, 19), letter('a', 'z'), length(1, 12);
  while (static_cast<int>(keys.size()) < count) {
    std::string key;
    const int k = kind(rng);
    if (k < 10) {
      key = "w" + std::to_string(std::uniform_int_distribution<int>(0, 40)(rng));  // known before long
    } else if (k < 19) {
      for (int n = length(rng); n > 0; --n) key += static_cast<char>(letter(rng));
    } else {
      key = std::string(101, static_cast<char>(letter(rng)));  // too long for MAXWORDSIZE
    }
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

TEST(InsertionPipeline, LeavesTheFilesAndStatusesOfOneInsertTreeAfterAnother) {
  struct Case {
    int pageSize;
    NUMPTRS growth;  // of the lists' blocks: the larger, the fewer moves
  };
  // The smallest pages split at almost every new key and refuse the longest; the larger ones
  // let neighbours share leaves.
  for (const Case c : {Case{40, 2}, Case{64, 3}, Case{128, 2}, Case{256, 3}}) {
    SCOPED_TRACE(::testing::Message() << "pages of " << c.pageSize << ", blocks growing by " << c.growth);
    TreeFile a(c.pageSize, c.growth), b(c.pageSize, c.growth);
    std::mt19937 rng(c.pageSize);
    for (TEXTPTR document = 0; document < 60; ++document) {
      const std::vector<std::string> keys = documentKeys(rng, 1 + document % 23);
      expectSameRun(pipelined(a, keys, document), oneByOne(b, keys, document));
      expectSameFiles(a, b);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(InsertionPipeline, MeetsDamageAtTheKeyThatInsertTreeMeetsItAt) {
  // Each case damages one page of a grown tree, the same way in both copies, and inserts keys of
  // which only some reach it: the keys before the first that does must go in, and that one must
  // raise the same fatal error, whether the damage is met on a descent made ahead or not.
  struct Damage {
    const char* what;
    int at;            // byte within the page
    std::string with;  // the bytes written there
    bool nonLeaves;    // only into non-leaf pages
  };
  const Damage cases[] = {
      {"a page's number", 1, std::string("\x0f\x27\0\0", 4), false},
      {"a page's type", 0, "Q", false},
      {"a final child out of range", 13, "\x7f\x7f\x7f\x7f", true},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    TreeFile a(64), b(64);
    std::mt19937 rng(7);
    for (TEXTPTR document = 0; document < 20; ++document) {
      const std::vector<std::string> keys = documentKeys(rng, 12);
      pipelined(a, keys, document);
      oneByOne(b, keys, document);
    }
    const PAGENO pages = FindNumPagesInTree(a.store());
    for (PAGENO page = 2; page <= pages; page += 5) {
      if (damage.nonLeaves && !readPage(a.store(), page).isNonLeaf()) continue;
      for (TreeFile* t : {&a, &b})
        t->store().file().writeAt(pageOffset(t->store(), page) + damage.at, damage.with.data(), damage.with.size());
    }
    for (TEXTPTR document = 20; document < 30; ++document) {
      const std::vector<std::string> keys = documentKeys(rng, 12);
      expectSameRun(pipelined(a, keys, document), oneByOne(b, keys, document));
      expectSameFiles(a, b);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(InsertionPipeline, ALeafThatTwoParentsLeadToIsReadAgainOnceItChanged) {
  // A damaged tree where the last child of each lowest non-leaf page is also a child of the next:
  // a leaf that splits under one parent changes under descents made ahead through the other,
  // which passed none of the pages above it that the split changed.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    TreeFile a(64), b(64);
    std::mt19937 rng(seed);
    for (TEXTPTR document = 0; document < 20; ++document) {
      const std::vector<std::string> keys = documentKeys(rng, 12);
      pipelined(a, keys, document);
      oneByOne(b, keys, document);
    }
    std::vector<PAGENO> lowest;  // non-leaf pages whose children are leaves
    for (PAGENO page = 1; page <= FindNumPagesInTree(a.store()); ++page) {
      const PageReader reader = readPage(a.store(), page);
      if (reader.isNonLeaf() && !readPage(a.store(), reader.PtrToFinalRtgPg()).isNonLeaf()) lowest.push_back(page);
    }
    for (size_t k = 0; k + 1 < lowest.size(); ++k) {
      const PAGENO shared = readPage(a.store(), lowest[k]).PtrToFinalRtgPg();
      unsigned char bytes[4];
      io::put32(bytes, shared);
      for (TreeFile* t : {&a, &b}) t->store().file().writeAt(pageOffset(t->store(), lowest[k + 1]) + 13, bytes, 4);
    }
    for (TEXTPTR document = 20; document < 40; ++document) {
      const std::vector<std::string> keys = documentKeys(rng, 16);
      expectSameRun(pipelined(a, keys, document), oneByOne(b, keys, document));
      expectSameFiles(a, b);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ftindex
