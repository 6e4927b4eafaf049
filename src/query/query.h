// Queries over the stored tree and posting lists beyond the single-word search: key ranges, pairs
// of near keys, key prefixes, documents holding several words, and a picture of the tree.
//
// All of them only read. Keys are compared by key value (btree/keyorder.h) as everywhere in the
// tree, and a typed word goes through the filter of s and S (filterSearchWord): a common or
// illegal word is reported on db.out, then refused. Every page read counts in db.pagesFetched,
// so a caller can see what a query cost.
//
// On a damaged tree the queries stay bounded: a descent or a leaf chain longer than the file has
// pages ends the run with "FetchPage: corrupted Page %d" (status -1), as do the pages FetchPage
// rejects; a page of an illegal type ends it with status -2.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "btree/traverse.h"
#include "util/def.h"

namespace ftindex {

// The keys whose key value lies between those of `low` and `high` (both bounds included, in
// either order), in key order; each leaf entry is handed to `f` (readPostingCount gives its
// document count). The walk descends once to the leaf where the lower bound belongs and then
// follows the leaf chain until the first key past the upper bound: it reads depth + the leaves of
// the answer + at most one more page. False when a bound was refused by the word filter.
bool range(Database& db, std::string low, std::string high, const Visitor& f);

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
bool prefix(Database& db, std::string p, const Visitor& f);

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
// finds nothing.
void near(Database& db, double eps, const std::function<void(const KeyPair&)>& f);

// The number of pairs `near` finds for `eps`, counted without forming them: one pass over the
// leaf chain keeps the key values from the oldest one still within `eps` of the current key, each
// of which pairs with the current key. A negative or NaN `eps` finds none, an infinite one every
// pair of keys.
long long countNear(Database& db, double eps);

// The documents (TEXTPTR, ascending, each once) that contain every one of `words`, or with `any`
// at least one of them. Each word passes the word filter; a refused word is left out, and with no
// word left there is no document. The words' posting lists are merged; a list may hold a document
// more than once and, after a rebuild over an indexed collection, out of order.
std::vector<TEXTPTR> query(Database& db, std::vector<std::string> words, bool any);

// Writes the tree to db.out as a Graphviz digraph: each page a node named p<N>, a table that shows
// its number above its keys; an edge from each child pointer of a non-leaf page to its child; and
// a dashed edge along the leaf chain. Pages are taken level by level from the root, at most
// `maxPages` of them; edges to pages left out are not drawn and the graph's label says how many
// were shown. A page reached twice (only on a damaged tree) is drawn once, with every edge to it.
void dot(Database& db, PAGENO maxPages);

}  // namespace ftindex
