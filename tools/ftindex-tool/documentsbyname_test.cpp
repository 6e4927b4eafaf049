#include "documentsbyname.h"

#include <gtest/gtest.h>

#include "db/commands.h"
#include "db/remove.h"
#include "support/testdb.h"

namespace ftindex::tool {
namespace {

// The live documents of a database by name: a removed one is left out, several under one name
// ascend, and a directory's names are those below it, not those of a sibling that shares its
// start ("/t/a" holds "/t/a/x", not "/t/ab").
TEST(DocumentsByName, ListsTheLiveDocumentsOfEachNameAndTheNamesBelowADirectory) {
  testing::TestDb test;
  Database& db = test.db();
  std::vector<TEXTPTR> at;
  for (const char* name : {"/t/a/x", "/t/ab", "/t/a/y", "/t/a/x", "/t/a/deeper/z", "/u"})
    at.push_back(*insertText(db, "words of a document", name).document);
  ASSERT_TRUE(removeDocument(db, at[2]).ok());

  DocumentsByName byName(db.names());
  EXPECT_EQ(byName.named("/t/a/x").size(), 2u);
  EXPECT_EQ(byName.named("/t/a/x").back().document, at[3]);
  EXPECT_TRUE(byName.named("/t/a/y").empty());
  EXPECT_EQ(byName.namesBelow("/t/a"), (std::vector<std::string>{"/t/a/deeper/z", "/t/a/x"}));
  EXPECT_EQ(byName.namesBelow("/t/a/"), byName.namesBelow("/t/a"));

  byName.forget("/t/a/x", at[3]);
  EXPECT_EQ(byName.named("/t/a/x").back().document, at[0]);
  byName.add(DocumentRecord{at[3] + 1000, {}, "/t/a/x"});
  byName.add(DocumentRecord{at[3], {}, "/t/a/x"});
  EXPECT_EQ(byName.named("/t/a/x").back().document, at[3] + 1000);
  byName.forget("/u", at[5]);
  EXPECT_EQ(byName.namesBelow("/"), (std::vector<std::string>{"/t/a/deeper/z", "/t/a/x", "/t/ab"}));
}

}  // namespace
}  // namespace ftindex::tool
