/*
 * Checks the range, prefix, near, document and dot queries against answers worked out by brute
 * force. A fixture inserts seeded random words into a tree with small pages and records the same
 * insertions in an in-memory model. Tests then compare each query with a filter over the full leaf
 * scan or with that model, and for key walks also bound the pages read. Smaller tests use
 * hand-written keys where the exact answer matters. The last group overwrites pages of a built
 * tree, or installs a one-page file, and expects a specific error status instead of an endless
 * walk.
 */
#include "query/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "btree/treeinsert.h"
#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "btree/traverse.h"
#include "btree/treesearch.h"
#include "postings/blockstore.h"
#include "support/pages.h"
#include "support/testdb.h"
#include "text/comwords.h"

namespace ftindex {
namespace {

using testing::TestDb;

// A key with the length of its posting list. Comparing these instead of bare keys also catches a
// query that hands out the right key with another key's posting list, as long as the two lists
// differ in length.
struct KeyCount {
  std::string key;
  NUMPTRS count;
  bool operator==(const KeyCount&) const = default;
};

// GoogleTest finds this through the namespace of KeyCount, so it has to stay beside the struct.
// Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const KeyCount& k) { return os << k.key << ":" << k.count; }

// A query visitor that keeps nothing.
void ignore(std::string_view, POSTINGSPTR) {}

// A writer of dot's graph into `text`.
std::function<void(std::string_view)> writer(std::string& text) {
  // The lambda holds a reference, so the string must outlive the returned function.
  return [&text](std::string_view piece) { text += piece; };
}

// A collection of random words over a small alphabet, so that words share prefixes and lie close
// together, spread over documents with made-up offsets. The tree's pages are small, so that it
// is several levels deep. The fixture keeps what it inserted, by key value, as the model of the
// posting lists.
class RandomCollection : public ::testing::Test {
 protected:
  // Few keys fit in a page of this size. A larger value makes the tree shallower, and
  // TreeIsDeepEnoughToTestWalks fails once the depth drops below four.
  static constexpr int kPageSize = 96;

  // The same arguments give the same insertions. The words are kept per document so that the first
  // three documents can be inserted again with their old offsets after higher ones have gone in.
  void build(unsigned seed, int numDocs, int wordsPerDoc) {
    std::mt19937 rng(seed);
    std::vector<std::vector<std::string>> words(numDocs);
    for (int doc = 0; doc < numDocs; ++doc)
      for (int w = 0; w < wordsPerDoc; ++w) insertWord(words[doc].emplace_back(randomWord(rng)), offset(doc));
    // A rebuild over an indexed collection appends the first documents once more, out of order.
    for (int doc = 0; doc < std::min(numDocs, 3); ++doc)
      for (const std::string& word : words[doc]) insertWord(word, offset(doc));
    t.output();
  }

  // A word that the word filter lets through, so that it can serve as a query word too.
  std::string randomWord(std::mt19937& rng) {
    // Lengths run up to ten, past the eight letters that a key value can tell apart, so some long
    // words may share a key. Letters come from a to e, except that about one draw in 26 picks from
    // the whole alphabet.
    std::uniform_int_distribution<int> length(1, 10);
    std::uniform_int_distribution<int> letter(0, 4);
    std::uniform_int_distribution<int> rare(0, 25);
    std::string word;
    do {
      word.assign(length(rng), 'a');
      for (char& c : word) c = static_cast<char>('a' + (rare(rng) == 0 ? rare(rng) : letter(rng)));
    } while (iscommon(word));
    return word;
  }

  // Offsets are distinct and ascend with the document number: document 0 gives 7, document 3 gives
  // 307.
  static TEXTPTR offset(int doc) { return 100 * doc + 7; }

  // Every insertion has to go through here, or tree and model drift apart. The model is indexed by
  // key value, so two words that the tree folds into one key also share one set, and the set drops
  // the repeats that a posting list may keep.
  void insertWord(const std::string& word, TEXTPTR doc) {
    InsertTree(t.db(), word, doc);
    model[str2dbl(word)].insert(doc);
  }

  // The brute-force view: every leaf entry in key order, from the leaf scan.
  std::vector<KeyRecord> allKeys() {
    // This scan is the reference for the range, prefix and near tests, so they show agreement with
    // scanTree and not that the scan itself is complete. QueryEqualsTheDocumentsOfTheModel checks
    // its key count against the model.
    std::vector<KeyRecord> keys;
    EXPECT_TRUE(scanTree(t.db().tree(), collector(keys)).ok());
    return keys;
  }

  // A visitor that keeps each entry it is handed.
  static EntryVisitor collector(std::vector<KeyRecord>& entries) {
    // The page number is filled with 0 because a visitor isn't given one; comparisons must
    // therefore use the key and the posting, not whole records. The vector is captured by
    // reference and must outlive the visitor.
    return [&entries](std::string_view key, POSTINGSPTR posting) { entries.push_back(KeyRecord{0, std::string(key), posting}); };
  }

  std::vector<KeyCount> counted(const std::vector<KeyRecord>& entries) {
    std::vector<KeyCount> result;
    for (const KeyRecord& entry : entries)
      result.push_back(KeyCount{entry.StoredKey, readPostingCount(t.db().postings(), entry.Posting)});
    return result;
  }

  // range requires usable bounds, so the words passed in must get through the filter: letters only
  // and not common.
  std::vector<KeyRecord> rangeOf(const std::string& low, const std::string& high) {
    std::vector<KeyRecord> found;
    const RangeBounds bounds(low, high, WordFormat::Letters);
    EXPECT_TRUE(bounds.usable());
    EXPECT_TRUE(range(t.db(), bounds, collector(found)).ok());
    return found;
  }

  std::vector<KeyRecord> prefixOf(const std::string& p) {
    std::vector<KeyRecord> found;
    const QueryOutcome outcome = prefix(t.db(), p, collector(found));
    EXPECT_FALSE(outcome.refused);
    EXPECT_TRUE(outcome.status.ok());
    return found;
  }

  std::vector<KeyPair> nearOf(double eps) {
    std::vector<KeyPair> pairs;
    EXPECT_TRUE(near(t.db(), eps, [&](const KeyPair& pair) { pairs.push_back(pair); }).ok());
    return pairs;
  }

  // The pages of one root-to-leaf path.
  uint64_t depth() {
    // Measured as the difference of the store's read counter around one search from the root, page
    // 1. The word needn't be a key, since the descent reaches a leaf either way.
    uint64_t before = t.db().tree().pagesRead();
    treesearch(t.db().tree(), 1, "a");
    return t.db().tree().pagesRead() - before;
  }

  // The leaf that holds each key, walking the tree page by page.
  std::map<std::string, PAGENO> leafOfEachKey() {
    // Goes down the first child pointers to the leftmost leaf, then along the chain until
    // NONEXTLEAF. Nothing here stops a cycle, so call it only while the chain is intact.
    std::map<std::string, PAGENO> leafOf;
    PageHdr page = FetchPage(t.db().tree(), 1);
    while (page.isNonLeaf()) page = FetchPage(t.db().tree(), page.KeyList.front().PgNum);
    for (;;) {
      for (const KeyRecord& entry : page.KeyList) leafOf[entry.StoredKey] = page.PgNum;
      if (page.PgNumOfNxtLfPg == NONEXTLEAF) return leafOf;
      page = FetchPage(t.db().tree(), page.PgNumOfNxtLfPg);
    }
  }

  // What a key walk may cost: one descent, each leaf of the answer, and the leaf that ends it.
  uint64_t walkBound(const std::vector<KeyRecord>& answer) {
    // The descent already includes a leaf, but that leaf may hold no key of the answer when the
    // lower bound sorts after its last key. The answer's leaves are therefore counted in full:
    // depth 4 and an answer spread over 3 leaves allow 4 + 3 + 1 = 8 reads.
    std::map<std::string, PAGENO> leafOf = leafOfEachKey();
    std::set<PAGENO> leaves;
    for (const KeyRecord& entry : answer) leaves.insert(leafOf.at(entry.StoredKey));
    return depth() + leaves.size() + 1;
  }

  TestDb t{kPageSize};
  // Key value to the offsets of the documents inserted under it, ascending and without repeats,
  // which is the form query promises for its result.
  std::map<double, std::set<TEXTPTR>> model;
};

std::vector<std::string> keysOf(const std::vector<KeyRecord>& entries) {
  std::vector<std::string> keys;
  for (const KeyRecord& entry : entries) keys.push_back(entry.StoredKey);
  return keys;
}

// Guards the premise of the page-count checks: on a shallow tree with few leaves, a walk that read
// far too much could still stay within its bound.
TEST_F(RandomCollection, TreeIsDeepEnoughToTestWalks) {
  build(1, 60, 8);
  EXPECT_GE(depth(), 4u);
  EXPECT_GT(FindNumPagesInTree(t.db().tree()), 100);
}

TEST_F(RandomCollection, RangeEqualsTheLeafScanBetweenItsBounds) {
  build(2, 60, 8);
  const std::vector<KeyRecord> keys = allKeys();
  std::mt19937 rng(20);
  // Needs at least one key, because size() - 1 would wrap around on an empty vector.
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  for (int round = 0; round < 200; ++round) {
    // Bounds are stored keys or fresh words, in either order.
    std::string low = round % 3 ? keys[pick(rng)].StoredKey : randomWord(rng);
    // The two moduli mix the cases: round 1 uses two stored keys, round 3 a fresh low bound, round
    // 5 a fresh high bound, and rounds 0, 15, 30 and so on two fresh words.
    std::string high = round % 5 ? keys[pick(rng)].StoredKey : randomWord(rng);
    // range accepts its bounds in either order, so the expected interval is sorted by key value
    // first.
    double lo = std::min(str2dbl(low), str2dbl(high));
    double hi = std::max(str2dbl(low), str2dbl(high));
    std::vector<KeyRecord> expected;
    for (const KeyRecord& entry : keys)
      if (str2dbl(entry.StoredKey) >= lo && str2dbl(entry.StoredKey) <= hi) expected.push_back(entry);

    uint64_t before = t.db().tree().pagesRead();
    std::vector<KeyRecord> found = rangeOf(low, high);
    // Taken before walkBound is called, since that function reads pages of the same store and
    // would inflate the count.
    uint64_t read = t.db().tree().pagesRead() - before;

    ASSERT_EQ(counted(found), counted(expected)) << low << " .. " << high;
    EXPECT_LE(read, walkBound(expected)) << low << " .. " << high;
  }
}

TEST_F(RandomCollection, RangeBoundsAreFilteredAsSearchWords) {
  build(3, 10, 5);
  EXPECT_EQ(keysOf(rangeOf("Ab", "CA")), keysOf(rangeOf("ab", "ca")));
  // Keeps the comparison above from passing on two empty answers.
  EXPECT_FALSE(rangeOf("ab", "ca").empty());
  const RangeBounds refused("the", "dog42", WordFormat::Letters);
  EXPECT_FALSE(refused.usable());
  // Both verdicts are expected, so a refused first bound must not keep the second from being
  // judged.
  EXPECT_EQ(refused.filtered(), (std::vector<FilteredWord>{{"the", FilteredWord::Verdict::Common},
                                                           {"dog42", FilteredWord::Verdict::Illegal}}));
}

TEST_F(RandomCollection, PrefixEqualsTheKeysThatStartWithIt) {
  build(4, 60, 8);
  const std::vector<KeyRecord> keys = allKeys();
  std::mt19937 rng(40);
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  // Up to seven characters a key value separates all strings, so starts_with is an exact model.
  // Longer prefixes follow another rule and are tested in LongPrefixesReportTheKeyEqualToThem.
  // Length 0 gives the empty prefix, which must report every key.
  std::uniform_int_distribution<size_t> length(0, 7);
  for (int round = 0; round < 200; ++round) {
    std::string p = (round % 4 ? keys[pick(rng)].StoredKey : randomWord(rng)).substr(0, length(rng));
    std::vector<KeyRecord> expected;
    for (const KeyRecord& entry : keys)
      if (entry.StoredKey.starts_with(p)) expected.push_back(entry);

    uint64_t before = t.db().tree().pagesRead();
    std::vector<KeyRecord> found = prefixOf(p);
    uint64_t read = t.db().tree().pagesRead() - before;

    ASSERT_EQ(keysOf(found), keysOf(expected)) << "prefix " << p;
    if (!p.empty()) {
      EXPECT_LE(read, walkBound(expected)) << "prefix " << p;
    }
  }
}

TEST(Prefix, LongPrefixesReportTheKeyEqualToThem) {
  TestDb t(128);
  for (const char* word : {"interest", "interior", "inter", "intern", "internal", "zzzzzzzz", "zzzzzzza"})
    InsertTree(t.db(), word, 0);
  struct Case {
    const char* prefix;
    std::vector<std::string> keys;
  };
  // With eight or more letters only the key of equal value is found: "internals" gives "internal",
  // and "interest" gives itself. With seven, "zzzzzzz" still spans an interval that takes in both
  // eight-letter keys. "Inter" shows that case is folded, "interx" that no match is not an error.
  const Case cases[] = {
      {"interesting", {"interest"}},
      {"interest", {"interest"}},
      {"intere", {"interest"}},
      {"Inter", {"inter", "interest", "interior", "intern", "internal"}},
      {"intern", {"intern", "internal"}},
      {"internals", {"internal"}},
      {"interx", {}},
      {"zzzzzzz", {"zzzzzzza", "zzzzzzzz"}},
      {"zzzzzzzz", {"zzzzzzzz"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    const QueryOutcome outcome = prefix(t.db(), c.prefix, [&](std::string_view key, POSTINGSPTR) { found.emplace_back(key); });
    EXPECT_TRUE(outcome.status.ok() && !outcome.refused);
    EXPECT_EQ(found, c.keys) << "prefix " << c.prefix;
  }
  // The visitor fails the test when called, so a refusal must come before any key is handed out.
  const QueryOutcome refused = prefix(t.db(), "in-", [](std::string_view, POSTINGSPTR) { ADD_FAILURE() << "a key was reported"; });
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.filtered, (std::vector<FilteredWord>{{"in-", FilteredWord::Verdict::Illegal}}));
}

TEST_F(RandomCollection, NearEqualsEveryPairOfTheLeafScanWithinEps) {
  build(5, 30, 8);
  const std::vector<KeyRecord> keys = allKeys();
  // From "no pair" through pairs differing in the last letters to pairs differing in the first.
  for (double eps : {-1.0, 0.0, 1e-12, 1e-9, 1e-6, 1e-4, 0.01, 0.05, 0.5, 2.0, std::numeric_limits<double>::infinity()}) {
    std::vector<KeyPair> expected;
    // Running i outside and j inside yields the order near promises, by first key and then by
    // second. The vectors are compared in order and the distances for exact equality, so a
    // reordering or a differently rounded distance fails.
    for (size_t i = 0; i < keys.size(); ++i)
      for (size_t j = i + 1; j < keys.size(); ++j) {
        double d = strdist(keys[j].StoredKey, keys[i].StoredKey);
        if (d <= eps) expected.push_back(KeyPair{keys[i].StoredKey, keys[j].StoredKey, d});
      }
    EXPECT_EQ(nearOf(eps), expected) << "eps " << eps;
    EXPECT_EQ(countNear(t.db(), eps), static_cast<long long>(expected.size())) << "eps " << eps;
  }
  EXPECT_TRUE(nearOf(std::nan("")).empty());
  EXPECT_EQ(countNear(t.db(), std::nan("")), 0);
}

TEST_F(RandomCollection, QueryEqualsTheDocumentsOfTheModel) {
  build(6, 40, 8);
  const std::vector<KeyRecord> keys = allKeys();
  // The model can stand in for the tree only if each key value has exactly one key. This has to
  // precede the rounds below, whose lookups can add entries to the model.
  ASSERT_EQ(keys.size(), model.size());
  std::set<TEXTPTR> universe;
  for (const auto& [value, docs] : model) universe.insert(docs.begin(), docs.end());

  std::mt19937 rng(60);
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  // At least one word is needed: all_of over no words would hold for every document, while query
  // finds none in that case.
  std::uniform_int_distribution<int> count(1, 4);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> words;
    for (int n = count(rng); n > 0; --n) words.push_back(round % 7 ? keys[pick(rng)].StoredKey : randomWord(rng));
    for (bool any : {false, true}) {
      std::vector<TEXTPTR> expected;
      for (TEXTPTR doc : universe) {
        // operator[] adds an empty set for a word that isn't a key, and an empty set contains no
        // document, which is the answer wanted.
        auto contains = [&](const std::string& w) { return model[str2dbl(w)].count(doc) > 0; };
        if (any ? std::any_of(words.begin(), words.end(), contains) : std::all_of(words.begin(), words.end(), contains))
          expected.push_back(doc);
      }
      EXPECT_EQ(query(t.db(), words, any).documents, expected) << (any ? "any of " : "all of ") << words.size();
    }
  }
}

TEST(Query, RefusedWordsAreLeftOut) {
  TestDb t;
  InsertTree(t.db(), "cat", 10);
  InsertTree(t.db(), "cat", 20);
  InsertTree(t.db(), "dog", 20);
  // The two refused words drop out instead of emptying the intersection, so the documents of "cat"
  // alone remain. Its entry in `filtered` is the lower-cased form.
  const DocumentsOutcome partly = query(t.db(), {"the", "Cat", "dog42"}, false);
  EXPECT_EQ(partly.documents, (std::vector<TEXTPTR>{10, 20}));
  EXPECT_EQ(partly.filtered, (std::vector<FilteredWord>{{"the", FilteredWord::Verdict::Common},
                                                        {"cat", FilteredWord::Verdict::Searchable},
                                                        {"dog42", FilteredWord::Verdict::Illegal}}));
  EXPECT_EQ(query(t.db(), {"cat", "DOG"}, false).documents, (std::vector<TEXTPTR>{20}));
  // Unlike a refused word, "eel" passes the filter and simply isn't a key: it empties an
  // intersection but adds nothing to a union.
  EXPECT_EQ(query(t.db(), {"cat", "eel"}, false).documents, (std::vector<TEXTPTR>{}));
  EXPECT_EQ(query(t.db(), {"cat", "eel"}, true).documents, (std::vector<TEXTPTR>{10, 20}));
  EXPECT_EQ(query(t.db(), {"the"}, true).documents, (std::vector<TEXTPTR>{}));
  EXPECT_EQ(query(t.db(), {}, false).documents, (std::vector<TEXTPTR>{}));
}

// The dot output of the tree, and the pages it draws as nodes.
struct Picture {
  std::string text;
  std::map<PAGENO, int> nodes;  // page -> how often it is drawn
  // From and to page of each edge, child pointers and chain links together, repeats kept. The
  // dashed ones are counted again in dashedEdges.
  std::vector<std::pair<PAGENO, PAGENO>> edges;
  int dashedEdges = 0;
};

// Reads the number after "p" at `at` of `line` (a node name), moving `at` past it; -1 if none.
PAGENO nodeNumber(const std::string& line, size_t& at) {
  // The digit check keeps std::stoi from throwing on other text. For "  p12 [label=" with `at` 2
  // the result is 12 and `at` becomes 5, just past the number.
  if (line.compare(at, 1, "p") != 0 || at + 1 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at + 1]))) return -1;
  size_t digits = 0;
  PAGENO n = std::stoi(line.substr(at + 1), &digits);
  at += 1 + digits;
  return n;
}

// Node lines are "  pN [label=...];", edge lines "  pN[:cK:s] -> pM[ attributes];".
Picture picture(TestDb& t, PAGENO maxPages) {
  Picture pic;
  EXPECT_TRUE(dot(t.db(), maxPages, writer(pic.text)).ok());
  size_t start = 0;
  for (size_t end; (end = pic.text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = pic.text.substr(start, end - start);
    size_t at = 2;
    if (!line.starts_with("  ")) continue;
    PAGENO from = nodeNumber(line, at);
    // Drops indented lines that describe no page, such as the "node" defaults and the graph's
    // "label".
    if (from < 0) continue;
    if (line.compare(at, 8, " [label=") == 0) ++pic.nodes[from];
    // Searching onward from the node name skips a port such as ":c0:s" that may stand before the
    // arrow.
    size_t arrow = line.find(" -> ", at);
    if (arrow == std::string::npos) continue;
    at = arrow + 4;
    pic.edges.emplace_back(from, nodeNumber(line, at));
    pic.dashedEdges += line.find("style=dashed", at) != std::string::npos;
  }
  return pic;
}

// Renders `text` with Graphviz; false when dot is not installed.
bool renders(const testing::TempDir& dir, const std::string& text, int* status) {
  // On this path `status` is left unset, so callers must not read it when the result is false.
  if (std::system("command -v dot >/dev/null 2>&1") != 0) return false;
  dir.write("tree.dot", text);
  std::string command = "dot -Tpng " + dir.file("tree.dot") + " -o " + dir.file("tree.png") + " 2>" + dir.file("err");
  *status = std::system(command.c_str());
  return true;
}

TEST_F(RandomCollection, DotDrawsEveryPageOnceWithItsEdges) {
  build(7, 20, 6);
  const PAGENO numPages = FindNumPagesInTree(t.db().tree());
  Picture pic = picture(t, numPages);
  ASSERT_EQ(pic.nodes.size(), static_cast<size_t>(numPages));
  for (const auto& [page, times] : pic.nodes) EXPECT_EQ(times, 1) << "page " << page;

  // An edge per child pointer of every non-leaf page, a dashed one per link of the leaf chain.
  size_t childPointers = 0;
  size_t chainLinks = 0;
  for (PAGENO p = 1; p <= numPages; ++p) {
    PageHdr page = FetchPage(t.db().tree(), p);
    // A non-leaf page has one child more than it has keys, the extra one in PtrToFinalRtgPg: 3
    // keys mean 4 edges.
    if (page.isNonLeaf()) childPointers += page.KeyList.size() + 1;
    if (page.isLeaf() && page.PgNumOfNxtLfPg != NONEXTLEAF) ++chainLinks;
  }
  EXPECT_EQ(pic.edges.size(), childPointers + chainLinks);
  EXPECT_EQ(static_cast<size_t>(pic.dashedEdges), chainLinks);
  // The label appears only when pages were left undrawn, so its absence shows that the limit of
  // numPages was enough for the whole walk.
  EXPECT_EQ(pic.text.find("label=\"first"), std::string::npos);

  int status;
  // Comes after the structural checks, so those run even where Graphviz is missing.
  if (!renders(t.dir(), pic.text, &status)) GTEST_SKIP() << "Graphviz dot is not installed";
  EXPECT_EQ(status, 0) << t.dir().read("err");
  EXPECT_FALSE(t.dir().read("tree.png").empty());
}

TEST_F(RandomCollection, DotWithAPageLimitDrawsTheTopLevelsAndNoDanglingEdge) {
  build(8, 20, 6);
  Picture pic = picture(t, 5);
  ASSERT_EQ(pic.nodes.size(), 5u);
  EXPECT_EQ(pic.nodes.count(1), 1u);
  // An edge may lead from a drawn page to one that was queued but cut off by the limit; such an
  // edge must be missing from the text.
  for (const auto& [from, to] : pic.edges) {
    EXPECT_EQ(pic.nodes.count(from), 1u);
    EXPECT_EQ(pic.nodes.count(to), 1u) << "edge to page " << to;
  }
  EXPECT_NE(pic.text.find("  label=\"first 5 of " + std::to_string(FindNumPagesInTree(t.db().tree())) + " pages\";\n"),
            std::string::npos);
}

TEST(Dot, AnEmptyTreeAndKeysThatNeedEntities) {
  TestDb t(128);
  std::string graph;
  EXPECT_TRUE(dot(t.db(), 10, writer(graph)).ok());
  EXPECT_EQ(graph,
            "digraph btree {\n"
            "  node [shape=plain, fontname=\"Helvetica\", fontsize=10];\n"
            "  p1 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\"><tr><td colspan=\"1\" "
            "bgcolor=\"lightgrey\">page 1</td></tr><tr><td>(no keys)</td></tr></table>>];\n"
            "}\n");
  // Keys of letters only come from documents; a damaged page may hold anything.
  InsertTree(t.db(), "a&b<c>\"d", 0);
  // The escape ends at 'h' because that is no hex digit; a letter from a to f there would be read
  // as part of it. The control byte must come out as '?'.
  InsertTree(t.db(), std::string("g\x01h"), 0);
  InsertTree(t.db(), "", 0);  // a TAG inside a document of an older database gave the empty key
  t.output();
  Picture pic = picture(t, 10);
  EXPECT_NE(pic.text.find("<tr><td></td><td>a&amp;b&lt;c&gt;&quot;d</td><td>g?h</td></tr>"), std::string::npos) << pic.text;
  int status;
  if (!renders(t.dir(), pic.text, &status)) GTEST_SKIP() << "Graphviz dot is not installed";
  EXPECT_EQ(status, 0) << t.dir().read("err");
}

// Damage that would make a walk loop: each must end the run instead.
class DamagedTree : public RandomCollection {
 protected:
  // The fixed seed gives each test the same fresh tree, so damage done by one test can't reach
  // another.
  void SetUp() override { build(9, 20, 6); }

  // Rewrites page `p` after `change`.
  template <class Change>
  void damage(PAGENO p, Change change) {
    // FlushPage receives no separate page number, so `change` should leave PgNum alone. The page
    // is moved away and must not be used afterwards.
    PageHdr page = FetchPage(t.db().tree(), p);
    change(page);
    FlushPage(t.db().tree(), std::move(page));
  }

  // The map is sorted by key, so its first entry names the leaf with the smallest key. Call it
  // before damaging the chain, as leafOfEachKey would not return from a loop.
  PAGENO firstLeaf() { return leafOfEachKey().begin()->second; }
};

TEST_F(DamagedTree, LeafChainThatLoopsEndsTheWalks) {
  PAGENO leaf = firstLeaf();
  // The leaf becomes its own successor. Its small keys stay below the bound "zz" however often
  // they come round, so the key comparison can't end the walk and the cycle itself has to be
  // noticed.
  damage(leaf, [&](PageHdr& page) { page.PgNumOfNxtLfPg = leaf; });
  const Status looped = Status::corrupted(Status::Condition::PageCorrupted, {.where = leaf});
  EXPECT_EQ(range(t.db(), RangeBounds("aa", "zz", WordFormat::Letters), ignore), looped);
  EXPECT_EQ(prefix(t.db(), "", ignore).status, looped);
  EXPECT_EQ(near(t.db(), 1.0, [](const KeyPair&) {}), looped);
  EXPECT_EQ(countNear(t.db(), 1.0).status(), looped);
}

TEST_F(DamagedTree, ChildPointerBackToTheRootEndsTheDescentAndIsDrawnOnce) {
  // The final pointer serves keys that sort after the root's last key, which is why the range
  // starts at "zz": its descent comes straight back to page 1.
  damage(1, [](PageHdr& page) { page.PtrToFinalRtgPg = 1; });
  EXPECT_EQ(range(t.db(), RangeBounds("zz", "zzz", WordFormat::Letters), ignore),
            Status::corrupted(Status::Condition::PageCorrupted, {.where = 1}));
  Picture pic = picture(t, FindNumPagesInTree(t.db().tree()));
  EXPECT_EQ(pic.nodes.at(1), 1);
  // The root is drawn once, yet its edge to itself must still be there.
  EXPECT_NE(std::find(pic.edges.begin(), pic.edges.end(), std::make_pair(PAGENO{1}, PAGENO{1})), pic.edges.end());
}

TEST_F(DamagedTree, ChildPointerOutsideTheFileIsReported) {
  damage(1, [](PageHdr& page) { page.PtrToFinalRtgPg = 9999; });
  std::string graph;
  const Status outside = Status::corrupted(Status::Condition::PageOutOfRange,
                                           {.where = 9999, .other = FindNumPagesInTree(t.db().tree())});
  // The limit of 1000 pages is generous, so that drawing gets as far as the bad page number
  // instead of stopping early.
  EXPECT_EQ(dot(t.db(), 1000, writer(graph)), outside);
  EXPECT_EQ(query(t.db(), {"zz"}, false).status, outside);
}

// A page number past the file met by the walk of range in a one-page file: reported as FetchPage
// reports it, not taken for a cycle.
TEST(Range, PageBeyondTheFileIsOutOfRange) {
  struct Case {
    const char* what;
    PageHdr root;
  };
  // In the first case both child pointers name page 5, so the descent meets it whichever it takes.
  // In the second, "cat" lies inside the range and ends the leaf, so the walk has to follow the
  // link to page 5.
  const Case cases[] = {
      {"child of the root", testing::nonLeafPage(1, {testing::child(5, "m")}, 5)},
      {"next leaf of the root", testing::leafPage(1, {testing::entry("cat", 400)}, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t;
    testing::setTreeFile(t.db().tree(), testing::pageImage(c.root, t.db().PAGESIZE()));
    // `where` is the page asked for and `other` the number of pages in the file, here 1.
    EXPECT_EQ(range(t.db(), RangeBounds("cat", "dog", WordFormat::Letters), ignore),
              Status::corrupted(Status::Condition::PageOutOfRange, {.where = 5, .other = 1}));
  }
}

}  // namespace
}  // namespace ftindex
