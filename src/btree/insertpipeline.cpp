#include "btree/insertpipeline.h"

#include <algorithm>
#include <cassert>

namespace ftindex {
namespace {

// True when a descent from the root for `key` finds now what a descent made ahead found: the
// non-leaf pages of `path`, then `place` in its leaf. It reads the pages' bytes where they lie,
// past the store's routes and counts, so that asking changes nothing.
[[maybe_unused]] bool findsNow(const PageStore& store, const SearchKey& key, const std::vector<PAGENO>& path,
                               const LeafPlace& place) {
  const auto reader = [&](PAGENO page) {
    const unsigned char* bytes = store.file().bytes(pageOffset(store, page), store.pageSize());
    return bytes ? std::optional<PageReader>(std::in_place, bytes, store.pageSize()) : std::nullopt;
  };
  try {
    PAGENO page = 1;
    for (const PAGENO passed : path) {
      const std::optional<PageReader> nonLeaf = reader(page);
      if (passed != page || !nonLeaf || !nonLeaf->headerOk() || !nonLeaf->isNonLeaf()) return false;
      page = FindPageNumOfChild(*nonLeaf, key);
    }
    std::optional<PageReader> leaf = reader(page);
    return page == place.leaf && leaf && leaf->headerOk() && leaf->isLeaf() && placeIn(*leaf, key) == place;
  } catch (const StatusError&) {
    return false;  // a page it read is damaged now: it changed
  }
}

}  // namespace

void InsertionPipeline::route(std::string_view key, Descent& descent) {
  descent.stage = Descent::Stage::None;
  descent.path.clear();
  if (keyTooLong(store_.pageSize(), key)) return;  // refused before any descent
  descent.key.emplace(key, store_.keyOrder());
  descent.point = DescentPoint{};
  descent.stage = Descent::Stage::Routed;
  advance(descent, levels_ > 1 ? levels_ - 1 : 0);
}

void InsertionPipeline::advance(Descent& descent, size_t levels) {
  if (descent.stage != Descent::Stage::Routed) return;
  descent.stage = Descent::Stage::None;
  try {
    descent.point = descendLevels(store_, *descent.key, descent.point, levels, descent.path);
  } catch (const StatusError&) {
    return;  // dropped: the key's insertion descends anew and raises what it meets there
  }
  prefetchPage(store_, descent.point.page);
  descent.stage = Descent::Stage::Routed;
}

void InsertionPipeline::place(Descent& descent) {
  if (descent.stage != Descent::Stage::Routed) return;
  descent.stage = Descent::Stage::None;
  try {
    descent.place = findLeafPlaceFrom(store_, descent.point, *descent.key, &descent.path);
  } catch (const StatusError&) {
    return;  // dropped, as in advance()
  }
  if (descent.place.found) lists_.prefetch(descent.place.posting);
  descent.stage = Descent::Stage::Placed;
}

void InsertionPipeline::readyToAppend(const Descent& descent) {
  if (descent.stage == Descent::Stage::Placed && descent.place.found) lists_.prefetchAppend(descent.place.posting);
}

InsertedAt InsertionPipeline::insert(std::string_view key, Descent& descent, TEXTPTR TextOffset) {
  if (descent.stage != Descent::Stage::Placed) {
    descent.path.clear();
    descent.place = findLeafPlace(store_, 1, store_.searchKey(key), &descent.path);
  } else {
    // A descent made ahead stands only while no insertion in front of it changed a page it
    // read (invalidate): it is the descent the key would make now.
    assert(findsNow(store_, *descent.key, descent.path, descent.place));
  }
  levels_ = descent.path.size();
  InsertedAt done = insertAtPlace(store_, lists_, descent.place, descent.path, key, TextOffset);
  if (done.split) SplitRoot(store_, 1, std::move(*done.split));
  return done;
}

bool InsertionPipeline::Descent::read(PAGENO leaf, std::span<const PAGENO> nonLeaves) const {
  if (stage == Stage::Placed && place.leaf == leaf) return true;
  for (PAGENO page : nonLeaves)
    if (std::find(path.begin(), path.end(), page) != path.end()) return true;
  return false;
}

void InsertionPipeline::invalidate(const InsertedAt& done, size_t k) {
  // The pages insertion k may have changed: its leaf and the pages of its path that absorbed a
  // split (new pages no descent has read). No path holds a leaf, and on a sound tree a descent
  // that read one of them passed through the highest; on a damaged one a page may have two
  // parents, so each is looked for.
  const Descent& made = inFlight(k);
  const std::span<const PAGENO> absorbed = std::span(made.path).subspan(done.absorbedFrom);
  for (size_t behind = k + 1; behind < k + inFlight_.size(); ++behind) {
    Descent& descent = inFlight(behind);
    if (descent.stage != Descent::Stage::None && descent.read(made.place.leaf, absorbed))
      descent.stage = Descent::Stage::None;
  }
}

void InsertionPipeline::insertAll(std::span<const std::string_view> keys, TEXTPTR TextOffset,
                                  const std::function<void(const Status&)>& inserted) {
  const size_t n = keys.size();
  // The first keys are started as the loop below would have left them: key j has had 4 - j steps.
  for (size_t j = 0; j < std::min<size_t>(n, 4); ++j) route(keys[j], inFlight(j));
  for (size_t j = 0; j < std::min<size_t>(n, 3); ++j) advance(inFlight(j), 1);
  for (size_t j = 0; j < std::min<size_t>(n, 2); ++j) place(inFlight(j));
  if (n > 0) readyToAppend(inFlight(0));
  for (size_t k = 0; k < n; ++k) {
    if (k + 4 < n) route(keys[k + 4], inFlight(k + 4));
    if (k + 3 < n) advance(inFlight(k + 3), 1);
    if (k + 2 < n) place(inFlight(k + 2));
    if (k + 1 < n) readyToAppend(inFlight(k + 1));
    if (keyTooLong(store_.pageSize(), keys[k])) {
      inserted(InsertTree(store_, lists_, keys[k], TextOffset));  // refused, with nothing written
      continue;
    }
    const InsertedAt done = namedOperation(kInsertion, [&] { return insert(keys[k], inFlight(k), TextOffset); });
    invalidate(done, k);
    inserted(done.refused);
  }
}

}  // namespace ftindex
