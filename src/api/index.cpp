// The public facade over the core: each call runs an operation of the core and turns the Status
// it comes to into a return value or an Error.
#include "ftindex/index.h"

#include "check/check.h"
#include "db/commands.h"
#include "db/database.h"
#include "db/rebuild.h"
#include "postings/postinglist.h"
#include "text/textstore.h"
#include "util/status.h"

namespace ftindex {
namespace {

// The Error of `status`: its message without the newline that ends it.
Error errorOf(const Status& status) {
  std::string message = status.message();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return Error(message);
}

void throwUnlessOk(const Status& status) {
  if (!status.ok()) throw errorOf(status);
}

// Runs `f`, turning a condition it raises into an Error.
template <typename F>
auto guarded(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const StatusError& error) {
    throw errorOf(error.status());
  }
}

}  // namespace

struct Index::Impl {
  std::string dir;
  Database db;

  explicit Impl(const std::string& directory) : dir(directory) {}
  ~Impl() {
    if (db.lock.held()) dbclose(db);
  }

  void open() {
    throwUnlessOk(setparms(db, dir));
    throwUnlessOk(dbopen(db, dir));
  }
};

Index::Index(const std::string& dir) : impl_(std::make_unique<Impl>(dir)) { impl_->open(); }

Index::~Index() = default;
Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;

int64_t Index::insert(const std::string& path) {
  const InsertOutcome inserted = insertDocument(impl_->db, path);
  throwUnlessOk(inserted.status);
  return *inserted.document;
}

std::vector<int64_t> Index::search(const std::string& word) {
  const WordLookup lookup = lookupWord(impl_->db, word);
  throwUnlessOk(lookup.status);
  if (lookup.list == KEYNOTFOUND) return {};
  return guarded([&] {
    const std::vector<TEXTPTR> documents = readPostings(impl_->db.postings, lookup.list);
    return std::vector<int64_t>(documents.begin(), documents.end());
  });
}

std::string Index::document(int64_t offset) {
  std::optional<std::string_view> text = offset >= 0 && offset <= INT32_MAX
                                             ? documentText(impl_->db.text, static_cast<TEXTPTR>(offset))
                                             : std::nullopt;
  if (!text) throw Error(format("no document starts at offset %lld", static_cast<long long>(offset)));
  return std::string(*text);
}

std::vector<std::string> Index::check(bool deep) {
  std::vector<std::string> lines;
  Problems problems([&](const std::string& line) { lines.push_back(line); });
  guarded([&] { checkDatabase(impl_->db, deep, problems); });
  return lines;
}

void Index::rebuild() {
  throwUnlessOk(rebuildIndex(impl_->db, impl_->dir, {}).status());
  closeFiles(impl_->db);  // the old files, renamed over; the lock stays this Index's
  impl_->open();
}

}  // namespace ftindex
