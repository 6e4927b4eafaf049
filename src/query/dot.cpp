#include <string>
#include <vector>

#include "btree/pagestore.h"
#include "btree/pagewalk.h"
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
  TreePicture(PageStore& store, const std::function<void(std::string_view)>& write)
      : store_(store), write_(write), numPages_(FindNumPagesInTree(store)), walk_(numPages_, Walk::Order::BreadthFirst),
        drawn_(numPages_) {
    reach(1);
  }

  void draw(PAGENO maxPages) {
    PAGENO shown = 0;
    for (PAGENO page; shown < maxPages && walk_.next(page); ++shown) drawPage(page);
    for (const Edge& edge : edges_)
      if (drawn_.reached(edge.to))
        write_(format("  %s -> %s%s;\n", edge.from.c_str(), nodeName(edge.to).c_str(),
                      edge.chain ? " [style=dashed, color=gray40, constraint=false]" : ""));
    if (!walk_.done()) write_(format("  label=\"first %d of %d pages\";\n", shown, numPages_));
  }

 private:
  using Walk = PageWalk<PAGENO>;

  // Queues `page` unless it was reached before. A number outside the file is queued too, so that
  // fetching it reports the damage.
  void reach(PAGENO page) {
    if (walk_.reach(page) != Reach::Again) walk_.add(page);
  }

  void drawPage(PAGENO number) {
    PageHdr page = FetchPage(store_, number);
    if (!page.isLeaf() && !page.isNonLeaf()) illegalPageType(page, "dot");
    write_(format("  %s [label=%s];\n", nodeName(page.PgNum).c_str(), tableLabel(page).c_str()));
    drawn_.reach(page.PgNum);  // FetchPage made sure that PgNum is the page's place in the file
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

  PageStore& store_;
  const std::function<void(std::string_view)>& write_;
  const PAGENO numPages_;
  Walk walk_;
  ReachedPages drawn_;
  std::vector<Edge> edges_;
};

}  // namespace

Status dot(Database& db, PAGENO maxPages, const std::function<void(std::string_view)>& write) {
  write("digraph btree {\n");
  write("  node [shape=plain, fontname=\"Helvetica\", fontsize=10];\n");
  Status drawn = statusOf([&] { TreePicture(db.tree(), write).draw(maxPages); });
  if (drawn.ok()) write("}\n");
  return drawn;
}

}  // namespace ftindex
