// An insertion that meets a damaged page midway, after it changed others, is undone whole.
#include <gtest/gtest.h>

#include "db/commands.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

TEST(Insertion, DamageMetMidwayUndoesWhatTheInsertionChangedBeforeIt) {
  TestDb t(64, 1.5);
  // Enough keys for leaves of their own, "cat" among the first and "zebra" among the last.
  std::string words = "cat ";
  for (char c = 'd'; c <= 'y'; ++c) words += std::string(3, c) + " ";
  insertDocument(t.db(), t.document("a", words + "zebra"));
  // The leaf of "zebra": its page number damaged, so that a descent to it stops there.
  std::string tree = t.file(BTREEFILE);
  const size_t zebra = tree.find("zebra");
  ASSERT_NE(zebra, std::string::npos);
  const size_t leaf = zebra / 64 * 64;
  ASSERT_EQ(tree[leaf], 'L');
  tree[leaf + 1] ^= 0x40;
  t.db().tree().file().writeAt(static_cast<int64_t>(leaf), tree.data() + leaf, 64);
  const std::string files[] = {t.file(BTREEFILE), t.file(POSTINGSFILE), t.file(TEXTFILE), t.file(DOCNAMESFILE)};

  // "cat" (bucket 12) reaches the tree before "zebra" (bucket 32): its list grows first.
  const InsertOutcome outcome = insertDocument(t.db(), t.document("b", "cat zebra"));
  EXPECT_EQ(outcome.status.code(), Status::Code::Corrupted) << outcome.status.toString();
  EXPECT_EQ(outcome.document, std::nullopt);
  const std::string after[] = {t.file(BTREEFILE), t.file(POSTINGSFILE), t.file(TEXTFILE), t.file(DOCNAMESFILE)};
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(after[k] == files[k]) << "file " << k << " changed";
}

}  // namespace
}  // namespace ftindex
