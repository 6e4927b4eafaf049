// The public facade over the core: each call runs core operations and turns what the core
// reports (a Fatal, a refusal printed for the console) into a return value or an Error.
#include "ftindex/index.h"

#include <cstdio>
#include <cstdlib>

#include "btree/treesearch.h"
#include "util/fatal.h"
#include "db/commands.h"
#include "check/check.h"
#include "db/rebuild.h"
#include "postings/postinglist.h"
#include "db/open.h"
#include "text/textfile.h"

namespace ftindex {

struct Index::Impl {
  std::string dir;
  Database db;
  char* buffer = nullptr;  // what the core printed, collected in memory
  size_t length = 0;

  explicit Impl(const std::string& directory) : dir(directory) {
    db.out = ::open_memstream(&buffer, &length);
    if (!db.out) throw Error("cannot collect the messages of the index");
  }
  ~Impl() {
    if (db.fppost.isOpen()) dbclose(db);
    std::fclose(db.out);
    std::free(buffer);
  }

  // What the core printed since the last call; the buffer is then reused.
  std::string messages() {
    std::fflush(db.out);
    std::string text(buffer, length);
    std::rewind(db.out);
    return text;
  }

  void open() {
    setparms(db, dir);
    dbopen(db, dir);
    messages();
  }
};

namespace {

// Runs `f`, turning the core's Fatal into an Error.
template <typename F>
auto guarded(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Fatal& fatal) {
    std::string message = fatal.message;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw Error(message);
  }
}

}  // namespace

Index::Index(const std::string& dir) : impl_(std::make_unique<Impl>(dir)) {
  guarded([&] { impl_->open(); });
}

Index::~Index() = default;
Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;

int64_t Index::insert(const std::string& path) {
  return guarded([&] {
    Database& db = impl_->db;
    const int64_t start = db.fptext.size();
    ftindex::insert(db, path);
    std::string said = impl_->messages();
    if (db.fptext.size() == start) {  // refused: nothing was appended
      while (!said.empty() && said.back() == '\n') said.pop_back();
      throw Error(said.empty() ? "cannot insert " + path : said);
    }
    return start;
  });
}

std::vector<int64_t> Index::search(const std::string& word) {
  return guarded([&] {
    std::string key = word;
    bool searchable = filterSearchWord(impl_->db, key);
    impl_->messages();
    std::vector<int64_t> documents;
    POSTINGSPTR list = searchable ? treesearch(impl_->db, 1, key) : KEYNOTFOUND;
    if (list != KEYNOTFOUND)
      for (TEXTPTR d : readPostings(impl_->db, list)) documents.push_back(d);
    return documents;
  });
}

std::string Index::document(int64_t offset) {
  return guarded([&] {
    std::optional<std::string_view> text =
        offset >= 0 && offset <= INT32_MAX ? documentText(impl_->db, static_cast<TEXTPTR>(offset)) : std::nullopt;
    if (!text) throw Error(format("no document starts at offset %lld", static_cast<long long>(offset)));
    return std::string(*text);
  });
}

std::vector<std::string> Index::check(bool deep) {
  return guarded([&] {
    std::vector<std::string> lines;
    Problems problems([&](const std::string& line) { lines.push_back(line); });
    checkDatabase(impl_->db, deep, problems);
    return lines;
  });
}

void Index::rebuild() {
  guarded([&] {
    rebuildIndex(impl_->db, impl_->dir, impl_->db.out);
    dbclose(impl_->db);  // the old files, renamed over
    impl_->open();
  });
}

}  // namespace ftindex
