#include "support/findwords.h"

#include <algorithm>
#include <vector>

#include "btree/treesearch.h"
#include "util/status.h"
#include "util/bytestream.h"
#include "text/textstore.h"
#include "postings/postinglist.h"
#include "db/database.h"
#include "text/comwords.h"
#include "text/scanner.h"

namespace ftindex::testing {
namespace {

// The words indexing enters for the document at `start`: up to the next TAG, not common,
// lower-cased, short enough to be a key.
std::vector<std::string> indexedWords(const Database& db, int64_t start) {
  // A document's TAG lies within the file, so the stream starts at most at its end.
  std::vector<std::string> words;
  io::ByteStream in(db.text().file(), start + 1);
  std::string word;
  while (getword(in, word) == kGotWord) {
    if (iscommon(word)) continue;
    strtolow(word);
    if (word.size() <= static_cast<size_t>(MAXWORDSIZE) && word.size() <= static_cast<size_t>(db.PAGESIZE() - 36))
      words.push_back(word);
  }
  return words;
}

bool finds(Database& db, const std::string& word, TEXTPTR document) {
  POSTINGSPTR pptr = treesearch(db.tree(), 1, word);
  if (pptr == KEYNOTFOUND) return false;
  std::vector<TEXTPTR> list = readPostings(db.postings(), pptr);
  return std::find(list.begin(), list.end(), document) != list.end();
}

}  // namespace

WordsFound findEveryWord(const std::string& dir) {
  WordsFound found;
  Database db;
  std::vector<int64_t> starts;
  try {
    if (Status opened = dbopenReadOnly(db, dir); !opened.ok()) raise(opened);
    starts = documentStarts(db.text());
    found.documents = static_cast<int64_t>(starts.size());
    for (int64_t start : starts) {
      const bool removed = db.names().isRemoved(static_cast<TEXTPTR>(start));
      for (const std::string& word : indexedWords(db, start)) {
        if (finds(db, word, static_cast<TEXTPTR>(start)) != removed) continue;
        if (found.lost + found.back == 0)
          found.firstMiss = "\"" + word + "\" of the " + (removed ? "removed " : "") + "document at " +
                            std::to_string(start);
        ++(removed ? found.back : found.lost);
        break;
      }
    }
  } catch (const StatusError& error) {
    found.lost = found.documents;
    found.firstMiss = "the database can't be searched: " + error.status().toString();
  }
  return found;
}

}  // namespace ftindex::testing
