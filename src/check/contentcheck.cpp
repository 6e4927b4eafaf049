#include "check/contentcheck.h"

#include "btree/keyorder.h"
#include "btree/treeinsert.h"
#include "text/documentwords.h"

namespace ftindex {

ContentCheck::ContentCheck(Database& db) {
  if (db.text.file().size() == 0) return;
  // A removed document's words count for the spelling of the keys they entered first, which
  // removal leaves as it was, but not for their lists.
  forEachDocument(db.text, [&](TEXTPTR docStart, WordSet& words) {
    const bool removed = db.names.isRemoved(docStart);
    std::string word;
    while (words.hgetnext(word) == 1) {
      if (keyTooLong(db.PAGESIZE, word)) continue;
      auto [key, isNew] = keys_.try_emplace(str2dbl(word));
      if (isNew) key->second.word = word;
      if (removed) continue;
      if (key->second.documents.empty()) key->second.liveWord = word;
      key->second.documents.push_back(docStart);
    }
  });
}

void ContentCheck::compareKeys(const std::vector<LeafEntry>& entries, Problems& problems) {
  for (const LeafEntry& entry : entries) {
    auto key = keys_.find(str2dbl(entry.key));
    if (key == keys_.end()) {
      problems.report("key %s (page %d): no document of %s holds it", quoted(entry.key).c_str(), entry.page,
                      TEXTFILE);
      continue;
    }
    key->second.inTree = true;
    if (key->second.word != entry.key && key->second.liveWord != entry.key)
      problems.report("key %s (page %d): stored as %s, indexing enters it as %s", quoted(entry.key).c_str(),
                      entry.page, quoted(entry.key).c_str(), quoted(key->second.word).c_str());
  }
}

void ContentCheck::compareList(const LeafEntry& entry, const std::vector<TEXTPTR>& list, Problems& problems) const {
  auto key = keys_.find(str2dbl(entry.key));
  if (key == keys_.end()) return;  // reported by compareKeys
  const std::vector<TEXTPTR>& expected = key->second.documents;
  const std::string name = quoted(entry.key);
  if (list.size() != expected.size()) {
    problems.report("key %s (page %d): %zu documents in its list, indexing %s gives %zu", name.c_str(), entry.page,
                    list.size(), TEXTFILE, expected.size());
    return;
  }
  for (size_t k = 0; k < list.size(); ++k) {
    if (list[k] == expected[k]) continue;
    problems.report("key %s (page %d): entry %zu is document %d, indexing %s gives %d", name.c_str(), entry.page, k + 1,
                    list[k], TEXTFILE, expected[k]);
    return;
  }
}

void ContentCheck::reportMissing(Problems& problems) const {
  for (const auto& [value, key] : keys_)
    if (!key.inTree && !key.documents.empty())
      problems.report("word %s: in %zu documents of %s, missing from the index", quoted(key.word).c_str(),
                      key.documents.size(), TEXTFILE);
}

}  // namespace ftindex
