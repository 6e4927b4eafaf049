// The walk over the pages of the tree that T, dot and check share, with its one guard against
// cycles.
//
// A walk starts at the root and reaches each page through a pointer of a page it entered. Every
// page is entered once at most: reaching a page again means the tree is damaged (two pointers to
// one page, or a cycle), and what that means is the walker's to say; so is a pointer to no page
// of the file. The leaf scan (btree/treeiterator.h) keeps the same guard.
#pragma once

#include <deque>
#include <vector>

#include "util/types.h"

namespace ftindex {

// How a page is reached.
enum class Reach {
  First,       // for the first time: to be entered
  Again,       // once more: not to be entered again
  OutOfRange,  // the pointer names no page of the file
};

// The pages of a file of `numPages` pages reached so far.
class ReachedPages {
 public:
  explicit ReachedPages(PAGENO numPages) : reached_(static_cast<size_t>(numPages) + 1, false) {}

  // How `page` is reached now; it counts as reached from then on.
  Reach reach(PAGENO page) {
    if (page < 1 || static_cast<size_t>(page) >= reached_.size()) return Reach::OutOfRange;
    if (reached_[page]) return Reach::Again;
    reached_[page] = true;
    return Reach::First;
  }

  bool reached(PAGENO page) const { return page >= 1 && static_cast<size_t>(page) < reached_.size() && reached_[page]; }

 private:
  std::vector<bool> reached_;
};

// The pages still to be entered, as the walker describes them (`Step`), taken depth first (the
// last one added first, so that a walker adds a page's children last one first to meet them in
// key order) or breadth first (level by level from the root), with the guard of the walk.
template <typename Step>
class PageWalk {
 public:
  enum class Order { DepthFirst, BreadthFirst };

  PageWalk(PAGENO numPages, Order order) : reached_(numPages), order_(order) {}

  Reach reach(PAGENO page) { return reached_.reach(page); }
  bool reached(PAGENO page) const { return reached_.reached(page); }

  void add(Step step) { steps_.push_back(std::move(step)); }

  // The next step; false when none is left.
  bool next(Step& step) {
    if (steps_.empty()) return false;
    if (order_ == Order::DepthFirst) {
      step = std::move(steps_.back());
      steps_.pop_back();
    } else {
      step = std::move(steps_.front());
      steps_.pop_front();
    }
    return true;
  }

  bool done() const { return steps_.empty(); }

 private:
  ReachedPages reached_;
  Order order_;
  std::deque<Step> steps_;
};

}  // namespace ftindex
