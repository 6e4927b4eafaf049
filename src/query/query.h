// Queries over the stored tree and posting lists beyond the single-word search: key ranges, pairs
// of near keys, key prefixes, documents holding several words, and a picture of the tree.
//
// All of them only read. Keys are compared by key value (btree/keyorder.h) as everywhere in the
// tree, and a typed word goes through the filter of s and S (text/wordfilter.h). Each query
// returns what it found, what the filter said of its words, and the fatal error that ended it, if
// one did: on a damaged tree a query stays bounded and ends as the leaf scan ends
// (btree/treeiterator.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "text/wordfilter.h"
#include "util/status.h"

namespace ftindex {

// One key and its posting list, as a query hands it out.
using EntryVisitor = std::function<void(std::string_view key, POSTINGSPTR posting)>;

// What a query over typed words comes to.
struct QueryOutcome {
  std::vector<FilteredWord> filtered;  // the words as the filter judged them, in their order
  bool refused = false;  // a word was refused, and nothing was searched
  Status status;         // ok, or the fatal error that ended the query
};

// The two bounds of a range query as typed, each through the filter, the first then the second.
struct RangeBounds {
  // The bounds as typed, filtered as words of `format`.
  RangeBounds(std::string low, std::string high, WordFormat format);

  FilteredWord low;
  FilteredWord high;

  // Both searchable: a refused bound refuses the query.
  bool usable() const { return low.searchable() && high.searchable(); }
  // Both, in their order, for what the filter says of them.
  std::vector<FilteredWord> filtered() const { return {low, high}; }
};

// The keys whose key value lies between those of the two bounds (both included, in either
// order), in key order, handed to `f`. Requires usable bounds. The walk descends once to the leaf
// where the lower bound belongs and then follows the leaf chain until the first key past the
// upper bound: it reads depth + the leaves of the answer + at most one more page.
Status range(Database& db, const RangeBounds& bounds, const EntryVisitor& f);

// The number of keys `range` finds for `bounds`, counted without reading their lists.
Result<long long> countRange(Database& db, const RangeBounds& bounds);

// The keys that start with `p` (lower-cased; refused with the illegal-word message unless it is
// all letters; a common word is a fine prefix), in key order, read like `range`.
//
// "Starts with" holds within the key order's precision. A key value tells apart every string of
// up to seven letters, so for a prefix of up to seven characters the answer is exactly the keys
// whose first characters are `p`: their key values fill the interval from that of `p` up to, but
// not including, that of `p` with its last letter advanced by one. The eighth character counts
// only in part and later ones not at all, so every word that starts with a prefix of eight or more
// characters has the prefix's own key value: such a prefix reports the one key equal to it, if
// any ("interesting" reports the key "interest"). The empty prefix reports every key.
// In a unicode database `p` is folded as a word and the answer is exactly the keys that start with
// its folded bytes.
QueryOutcome prefix(Database& db, std::string p, const EntryVisitor& f);

// Two keys and strdist(second, first) >= 0 between them; first sorts before second.
struct KeyPair {
  std::string first;
  std::string second;
  double distance;

  bool operator==(const KeyPair&) const = default;
};

// Every pair of keys at most `eps` apart, each pair once, ordered by first key and then by second
// key. One pass over the leaf chain keeps a window of the keys still within `eps` of the current
// one; a pair is handed to `f` when its first key leaves the window. A negative or NaN `eps`
// finds nothing. Refused (NoKeyValues) in a database whose keys are ordered by their bytes.
Status near(Database& db, double eps, const std::function<void(const KeyPair&)>& f);

// The number of pairs `near` finds for `eps`, counted without forming them: one pass over the
// leaf chain keeps the key values from the oldest one still within `eps` of the current key, each
// of which pairs with the current key. A negative or NaN `eps` finds none, an infinite one every
// pair of keys. Refused as `near` is.
Result<long long> countNear(Database& db, double eps);

// The documents in the posting list of the key that `word` (lower-case letters) maps to,
// ascending and each once; none when it is not a key.
std::vector<TEXTPTR> keyDocuments(Database& db, std::string_view word);

// The documents that contain every one of some words, or any of them.
struct DocumentsOutcome {
  std::vector<TEXTPTR> documents;  // ascending, each once
  std::vector<FilteredWord> filtered;  // the words as the filter judged them, in their order
  Status status;
};

// The documents that contain every one of `words`, or with `any` at least one of them. Each word
// passes the word filter; a refused word is left out, and with no word left there is no document.
// The words' posting lists are merged; a list may hold a document more than once and, after a
// rebuild over an indexed collection, out of order.
DocumentsOutcome query(Database& db, std::vector<std::string> words, bool any);

// The tree as a Graphviz digraph, handed to `write` piece by piece: each page a node named p<N>, a
// table that shows its number above its keys; an edge from each child pointer of a non-leaf page
// to its child; and a dashed edge along the leaf chain. Pages are taken level by level from the
// root, at most `maxPages` of them; edges to pages left out are not drawn and the graph's label
// says how many were shown. A page reached twice (only on a damaged tree) is drawn once, with
// every edge to it.
Status dot(Database& db, PAGENO maxPages, const std::function<void(std::string_view)>& write);

// The lines in which R and ftindex-tool range show a key ("key:count", as P shows it: the number
// of entries of its posting list) and A and ftindex-tool near a pair ("first second distance",
// the distance as %g prints it).
std::string keyCountLine(std::string_view key, NUMPTRS count);
std::string pairLine(const KeyPair& pair);

}  // namespace ftindex
