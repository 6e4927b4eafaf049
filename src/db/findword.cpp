/*
 * Looks up one word: the key is screened and normalised in place, then sought in the tree, and a
 * hit leads either to its postings or to a bare message.
 */
#include "btree/treesearch.h"
#include "db/commands.h"
#include "postings/postinglist.h"
#include "text/comwords.h"
#include "text/scanner.h"

namespace ftindex {

bool filterSearchWord(Database& db, std::string& key) {
  // Too long a key only draws this message; the checks below still run on it.
  if (key.size() > MAXWORDSIZE) {
    std::fprintf(db.out, "ERROR in \"search\":  Length of key Exceeds Maximum Allowed\n");
    std::fprintf(db.out, " and key May Be Truncated\n");
  }
  if (iscommon(key)) {
    std::fprintf(db.out, "\"%s\" is a common word - no searching is done\n", key.c_str());
    return false;
  }
  if (!check_word(db.out, key)) return false;
  strtolow(key);
  return true;
}

void search(Database& db, std::string& key, int flag) {
  if (!filterSearchWord(db, key)) return;
  POSTINGSPTR pptr = treesearch(db, 1, key);
  // KEYNOTFOUND is ruled out here, so getpostings is handed only a pointer the tree gave for the
  // key.
  if (pptr == KEYNOTFOUND) {
    std::fprintf(db.out, "key \"%s\": not found\n", key.c_str());
    return;
  }
  if (flag)
    getpostings(db, pptr);
  else
    std::fprintf(db.out, "Found the key!\n");
}

}  // namespace ftindex
