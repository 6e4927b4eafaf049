#include <deque>

#include "btree/keyorder.h"
#include "btree/traverse.h"
#include "query/query.h"

namespace ftindex {
namespace {

struct WindowKey {
  std::string key;
  double value;
};

// The keys of the leaf scan that may still pair with a key to come. Keys arrive ascending, so
// every key behind the oldest one is within eps of it until a key arrives that is not: then the
// oldest has met all its partners, and its pairs go out as it leaves.
class Window {
 public:
  Window(double eps, const std::function<void(const KeyPair&)>& f) : eps_(eps), f_(f) {}

  void add(std::string_view key) {
    const double value = str2dbl(key);
    while (!keys_.empty() && value - keys_.front().value > eps_) retireOldest();
    keys_.push_back(WindowKey{std::string(key), value});
  }

  void finish() {
    while (!keys_.empty()) retireOldest();
  }

 private:
  void retireOldest() {
    const WindowKey& oldest = keys_.front();
    for (size_t k = 1; k < keys_.size(); ++k)
      f_(KeyPair{oldest.key, keys_[k].key, keys_[k].value - oldest.value});
    keys_.pop_front();
  }

  double eps_;
  const std::function<void(const KeyPair&)>& f_;
  std::deque<WindowKey> keys_;
};

// The distance between two keys is that of their key values, which the keys of a unicode
// database, ordered by their bytes, do not have.
Status withoutKeyValues(const Database& db) {
  return Status::refused(Status::Condition::NoKeyValues, Status::Facts{.detail = std::string(wordFormatName(db.wordFormat()))});
}

}  // namespace

Status near(Database& db, double eps, const std::function<void(const KeyPair&)>& f) {
  if (db.keyOrder() != KeyOrder::ByKeyValue) return withoutKeyValues(db);
  if (!(eps >= 0)) return Status();
  Window window(eps, f);
  Status scanned = scanTree(db.tree(), [&](std::string_view key, POSTINGSPTR) { window.add(key); });
  if (scanned.ok()) window.finish();
  return scanned;
}

Result<long long> countNear(Database& db, double eps) {
  if (db.keyOrder() != KeyOrder::ByKeyValue) return withoutKeyValues(db);
  if (!(eps >= 0)) return 0LL;
  std::deque<double> values;
  long long pairs = 0;
  Status scanned = scanTree(db.tree(), [&](std::string_view key, POSTINGSPTR) {
    const double value = str2dbl(key);
    while (!values.empty() && value - values.front() > eps) values.pop_front();
    pairs += static_cast<long long>(values.size());
    values.push_back(value);
  });
  if (!scanned.ok()) return scanned;
  return pairs;
}

}  // namespace ftindex
