// A collection of a few hundred real text files, inserted through the console: every indexed word
// of every document is found afterwards, and its list names the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "btree/keyorder.h"
#include "btree/treesearch.h"
#include "btree/traverse.h"
#include "e2e/harness.h"
#include "util/bytestream.h"
#include "util/le.h"
#include "db/database.h"
#include "support/realdocs.h"
#include "text/comwords.h"
#include "text/scanner.h"

namespace ftindex::testing {
namespace {

// The words indexing gives a document: letter runs, common words dropped, lower-cased.
std::set<std::string> indexedWords(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && isletter(static_cast<unsigned char>(text[i]))) {
      word += text[i];
      continue;
    }
    if (!word.empty() && !iscommon(word) && word.size() <= MAXWORDSIZE) {
      strtolow(word);
      words.insert(word);
    }
    word.clear();
  }
  return words;
}

std::vector<TEXTPTR> postingList(Database& db, POSTINGSPTR pptr) {
  unsigned char w[4];
  db.postings().file().readAt(pptr, w, 4);
  std::vector<unsigned char> slots(4 * static_cast<size_t>(io::get32(w)));
  db.postings().file().readAt(pptr + 4, slots.data(), slots.size());
  std::vector<TEXTPTR> list;
  for (size_t k = 0; k < slots.size(); k += 4) list.push_back(io::get32(slots.data() + k));
  return list;
}

TEST(Collection, EveryIndexedWordOfRealDocumentsIsFound) {
  std::vector<std::string> docs = realDocuments(300);
  ASSERT_GE(docs.size(), 100u) << "too few documentation files on this machine";
  Console console;
  std::string script;
  for (size_t i = 0; i < docs.size(); ++i) {
    console.write("doc" + std::to_string(i), docs[i]);
    script += "i doc" + std::to_string(i) + "\n";
  }
  ASSERT_EQ(console.run(script + "x\n").status, 0);

  Database db;
  ASSERT_TRUE(setparms(db, console.dir().path()).ok());
  ASSERT_TRUE(dbopen(db, console.dir().path()).ok());

  // The leaf chain visits the keys in strictly ascending key order.
  std::vector<std::string> keys;
  ASSERT_TRUE(scanTree(db.tree(), [&](std::string_view key, POSTINGSPTR) { keys.emplace_back(key); }).ok());
  for (size_t k = 1; k < keys.size(); ++k) ASSERT_EQ(CompareKeys(keys[k - 1], keys[k]), kKeyBefore) << keys[k];

  TEXTPTR offset = 0;
  size_t checked = 0;
  for (const std::string& doc : docs) {
    for (const std::string& word : indexedWords(doc)) {
      POSTINGSPTR pptr = treesearch(db.tree(), 1, word);
      ASSERT_NE(pptr, KEYNOTFOUND) << word;
      std::vector<TEXTPTR> list = postingList(db, pptr);
      ASSERT_TRUE(std::binary_search(list.begin(), list.end(), offset)) << word << " at " << offset;
      ++checked;
    }
    offset += 1 + static_cast<TEXTPTR>(doc.size());
  }
  EXPECT_GT(checked, 10000u);
  dbclose(db);
}

}  // namespace
}  // namespace ftindex::testing
