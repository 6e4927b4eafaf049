#include <deque>
#include <string>
#include <vector>

#include "btree/pagestore.h"
#include "query/query.h"

namespace ftindex {
namespace {

std::string nodeName(PAGENO page) { return "p" + std::to_string(page); }

// A key as the text of a table cell: the characters that HTML-like labels reserve become entities,
// bytes that are not printable ASCII (found only on a damaged page) show as '?'.
std::string cellText(const std::string& key) {
  std::string text;
  for (unsigned char c : key) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      default: text += c < 0x20 || c > 0x7e ? '?' : static_cast<char>(c);
    }
  }
  return text;
}

std::string cell(const std::string& text) { return "<td>" + text + "</td>"; }

std::string port(size_t k) { return "<td port=\"c" + std::to_string(k) + "\"> </td>"; }

// A table of two rows: the page number above the keys. A non-leaf page's row puts a port cell
// cK before its K-th key and one after its last, where the edge to that child starts. (Graphviz
// record shapes would be simpler, but they can't take the flat edges of the leaf chain.)
std::string tableLabel(const PageHdr& page) {
  std::vector<std::string> row;
  for (size_t k = 0; k < page.KeyList.size(); ++k) {
    if (page.isNonLeaf()) row.push_back(port(k));
    row.push_back(cell(cellText(page.KeyList[k].StoredKey)));
  }
  if (page.isNonLeaf()) row.push_back(port(page.KeyList.size()));
  if (row.empty()) row.push_back(cell("(no keys)"));
  std::string label = "<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\"><tr><td colspan=\"" +
                      std::to_string(row.size()) + "\" bgcolor=\"lightgrey\">page " +
                      std::to_string(page.PgNum) + "</td></tr><tr>";
  for (const std::string& c : row) label += c;
  return label + "</tr></table>>";
}

struct Edge {
  std::string from;  // node, with its port for a child pointer
  PAGENO to;
  bool chain;
};

// The pages to draw, level by level from the root, each once, with the edges that leave them.
class TreePicture {
 public:
  explicit TreePicture(Database& db)
      : db_(db), numPages_(FindNumPagesInTree(db)), reached_(numPages_ + 1, false), drawn_(numPages_ + 1, false) {
    reach(1);
  }

  void draw(PAGENO maxPages) {
    PAGENO shown = 0;
    for (; shown < maxPages && !queue_.empty(); ++shown) drawNext();
    for (const Edge& edge : edges_)
      if (inFile(edge.to) && drawn_[edge.to])
        std::fprintf(db_.out, "  %s -> %s%s;\n", edge.from.c_str(), nodeName(edge.to).c_str(),
                     edge.chain ? " [style=dashed, color=gray40, constraint=false]" : "");
    if (!queue_.empty()) std::fprintf(db_.out, "  label=\"first %d of %d pages\";\n", shown, numPages_);
  }

 private:
  // Queues `page` unless it was reached before. A number outside the file is queued too, so that
  // fetching it reports the damage.
  void reach(PAGENO page) {
    if (inFile(page)) {
      if (reached_[page]) return;
      reached_[page] = true;
    }
    queue_.push_back(page);
  }

  bool inFile(PAGENO page) const { return page > 0 && page <= numPages_; }

  void drawNext() {
    PageHdr page = FetchPage(db_, queue_.front());
    queue_.pop_front();
    if (!page.isLeaf() && !page.isNonLeaf()) illegalPageType("dot", page);
    std::fprintf(db_.out, "  %s [label=%s];\n", nodeName(page.PgNum).c_str(), tableLabel(page).c_str());
    drawn_[page.PgNum] = true;  // FetchPage made sure that PgNum is the page's place in the file
    if (page.isLeaf()) {
      if (page.PgNumOfNxtLfPg != NONEXTLEAF) link(nodeName(page.PgNum), page.PgNumOfNxtLfPg, true);
      return;
    }
    for (size_t k = 0; k <= page.KeyList.size(); ++k) {
      PAGENO child = k < page.KeyList.size() ? page.KeyList[k].PgNum : page.PtrToFinalRtgPg;
      link(nodeName(page.PgNum) + ":c" + std::to_string(k) + ":s", child, false);
    }
  }

  void link(std::string from, PAGENO to, bool chain) {
    edges_.push_back(Edge{std::move(from), to, chain});
    reach(to);
  }

  Database& db_;
  const PAGENO numPages_;
  std::vector<bool> reached_;
  std::vector<bool> drawn_;
  std::deque<PAGENO> queue_;
  std::vector<Edge> edges_;
};

}  // namespace

void dot(Database& db, PAGENO maxPages) {
  std::fprintf(db.out, "digraph btree {\n");
  std::fprintf(db.out, "  node [shape=plain, fontname=\"Helvetica\", fontsize=10];\n");
  TreePicture(db).draw(maxPages);
  std::fprintf(db.out, "}\n");
}

}  // namespace ftindex
