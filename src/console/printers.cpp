/*
 * Formats pages, posting lists, free-block counts and word sets as text on the stream the caller
 * gives. Reading and tree walking are left to the layers below; the code here keeps no state
 * between calls and catches none of the errors those layers raise. A page dump runs from printPage
 * through printFields to printEntry, and the first field the page doesn't hold ends it.
 */
#include "console/printers.h"

#include <algorithm>

#include "btree/pagedump.h"
#include "btree/traverse.h"
#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "query/documentprint.h"
#include "text/textstore.h"

namespace ftindex {
namespace {

// Pads an empty string to a width of 15 * level: level 2 gives 30 blanks, level 0 none.
void indent(std::FILE* out, int level) { std::fprintf(out, "%*s", 15 * level, ""); }

// An empty leaf skips the indent along with the keys, so it prints "(0) " at the left margin
// whatever its level. A single key is printed once, without the dots.
void printLeafSummary(std::FILE* out, const PageHdr& leaf, int level) {
  if (!leaf.KeyList.empty()) {
    indent(out, level);
    std::fprintf(out, "%s ", leaf.KeyList.front().StoredKey.c_str());
    if (leaf.KeyList.size() > 1) std::fprintf(out, "... %s ", leaf.KeyList.back().StoredKey.c_str());
  }
  std::fprintf(out, "(%d) \n", static_cast<int>(leaf.KeyList.size()));
}

// Prints one entry of a page dump; false where the page ends before the entry does.
bool printEntry(std::FILE* out, const PageDump::Entry& e, bool leaf) {
  if (leaf) {
    if (!e.keyLen) return false;
    std::fprintf(out, "Keylength:%d, ", *e.keyLen);
    if (!e.key) return false;
    std::fprintf(out, "key:%s, ", e.key->c_str());
    if (!e.posting) return false;
    std::fprintf(out, "Postings offset:%d\n", *e.posting);
  } else {
    if (!e.child) return false;
    std::fprintf(out, "NextPage:%d, ", *e.child);
    if (!e.key) return false;
    // The length has no test of its own here: a dump entry that holds a key must hold its length
    // too.
    std::fprintf(out, "key:%s, length:%d\n", e.key->c_str(), *e.keyLen);
  }
  return true;
}

// Tests each optional field just before printing it, so a page cut short still shows all that
// precedes the cut. Only leaves have a next-page pointer and only inner pages a final pointer,
// which is printed ahead of the entries.
void printFields(std::FILE* out, const PageDump& page) {
  if (!page.type) return;
  std::fprintf(out, "Leafstatus:%c\n", *page.type);
  if (!page.pgNum) return;
  std::fprintf(out, "Page#:%d\n", *page.pgNum);
  if (page.leaf()) {
    if (!page.next) return;
    std::fprintf(out, "PtrtoNextLeafPage:%d\n", *page.next);
  }
  if (!page.numBytes) return;
  std::fprintf(out, "Number of bytes occcupied:%d\n", *page.numBytes);
  if (!page.numKeys) return;
  std::fprintf(out, "Number of keys:%d\n", *page.numKeys);
  if (!page.leaf()) {
    if (!page.finalPtr) return;
    std::fprintf(out, "PtrToFinalRtgPg%d\n", *page.finalPtr);
  }
  for (const PageDump::Entry& e : page.entries)
    if (!printEntry(out, e, page.leaf())) return;
}

}  // namespace

void printOcc(std::FILE* out, Database& db, std::string_view key, POSTINGSPTR posting) {
  // The key is copied into a string because %s needs a terminating null, which a string_view
  // doesn't promise.
  std::fprintf(out, "%s:%d\n", std::string(key).c_str(), readPostingCount(db.postings(), posting));
}

void getpostings(std::FILE* out, Database& db, POSTINGSPTR pptr) {
  // The whole list is read before anything is printed, so an error raised by a damaged list leaves
  // no partial output.
  const std::vector<TEXTPTR> documents = readPostings(db.postings(), pptr);
  for (size_t k = 0; k < documents.size(); ++k) {
    std::fprintf(out, "-------document #%d-----\n", static_cast<int>(k + 1));
    pr_msg(out, db, documents[k]);
  }
  std::fprintf(out, "\n");
}

void printPage(std::FILE* out, const PageStore& store, PAGENO i) {
  if (i <= 0) {
    std::fprintf(out, "page numbers start from 1 and on\n");
    return;
  }
  const int64_t offset = pageOffset(store, i);
  const int64_t size = store.file().size();
  // A page that would begin exactly at the end of the file is refused too, so at least one byte is
  // left to dump below.
  if (size <= offset) {
    std::fprintf(out, "page numbers start from 1 and not exceed the last one \n");
    return;
  }
  // The last page may be cut short: with pages of 256 bytes and 100 bytes left after the offset,
  // only 100 are requested and dumped.
  const size_t len = static_cast<size_t>(std::min<int64_t>(store.pageSize(), size - offset));
  printFields(out, dumpPage(store.file().bytes(offset, len), len));
  std::fprintf(out, "\n");
}

void PrintTree(std::FILE* out, PageStore& store) {
  std::fprintf(out, "Here is the B-Tree By Page (starting with the root):\n\n");
  // Pages come in the order of their numbers, not of the tree's links; PrintTreeInOrder follows
  // the links.
  const PAGENO numPages = FindNumPagesInTree(store);
  for (PAGENO i = 1; i <= numPages; ++i) printPage(out, store, i);
}

void PrintTreeInOrder(std::FILE* out, PageStore& store, PAGENO pgNum, int level) {
  walkInOrder(store, pgNum, level,
              InOrderVisitor{[&](const PageHdr& leaf, int lvl) { printLeafSummary(out, leaf, lvl); },
                             [&](std::string_view separator, int lvl) {
                               indent(out, lvl);
                               std::fprintf(out, "%s \n", std::string(separator).c_str());
                             }});
}

// Weights each class's free blocks by their size to total the unused entries: two blocks of size 1
// and one of size 3 make 2 * 1 + 1 * 3 = 5 empty slots. LISTSIZE must hold at least twenty
// classes.
void postStats(std::FILE* out, const Database& db) {
  long emptySlots = 0;
  for (int i = 0; i < 20; ++i) {
    int count = getcount(db.postings(), i);
    std::fprintf(out, "size:%ld ", static_cast<long>(db.LISTSIZE()[i]));
    std::fprintf(out, " count:%d\n", count);
    emptySlots += static_cast<long>(count) * db.LISTSIZE()[i];
  }
  std::fprintf(out, "ExtFragm: %d empty slots, 4(?) bytes each\n", static_cast<int>(emptySlots));
  std::fprintf(out, "growth factor:%g\n", db.GF());
}

void hprint(std::FILE* out, const WordSet& set) {
  for (int bucket = 0; bucket < WordSet::HASHSIZE; ++bucket) {
    const std::vector<std::string_view> chain = set.bucket(bucket);
    if (chain.empty()) continue;
    std::fprintf(out, "slot %d: ", bucket);
    for (std::string_view word : chain) std::fprintf(out, "%s ", std::string(word).c_str());
    std::fprintf(out, "\n");
  }
}

}  // namespace ftindex
