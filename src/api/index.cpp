// The public facade over the core: each call runs an operation of the core and turns the Status
// it comes to into a return value or an Error.
#include "ftindex/index.h"

#include "check/check.h"
#include "db/commands.h"
#include "db/create.h"
#include "db/database.h"
#include "db/rebuild.h"
#include "db/remove.h"
#include "messages/messages.h"
#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "query/query.h"
#include "search/docwords.h"
#include "search/search.h"
#include "text/scanner.h"
#include "text/textstore.h"
#include "util/file.h"
#include "util/status.h"

namespace ftindex {
namespace {

// `lines` without the newline that ends them.
std::string unterminated(std::string lines) {
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

// Ok and Invalid both leave the switch for the return below it, so a code with no case of its own
// here also comes out as Invalid. Ok has no counterpart in Error; callers test ok() before they
// build one.
Error::Code codeOf(Status::Code code) {
  switch (code) {
    case Status::Code::Ok:
    case Status::Code::Invalid: break;
    case Status::Code::NotFound: return Error::Code::NotFound;
    case Status::Code::Refused: return Error::Code::Refused;
    case Status::Code::Corrupted: return Error::Code::Corrupted;
    case Status::Code::Aborted: return Error::Code::Aborted;
    case Status::Code::IoError: return Error::Code::IoError;
    case Status::Code::InUse: return Error::Code::InUse;
  }
  return Error::Code::Invalid;
}

// The Error of `status`: its code, and its words without the newline that ends them.
Error errorOf(const Status& status) {
  return Error(codeOf(status.code()), unterminated(messages::linesOf(status)), status.systemError());
}

void throwUnlessOk(const Status& status) {
  if (!status.ok()) throw errorOf(status);
}

// Runs `f`, turning a fatal error it raises into an Error.
template <typename F>
auto guarded(F f) -> decltype(f()) {
  // Only StatusError is caught. Any other exception passes through unchanged, which lets the
  // functions run in here throw an Error of their own.
  try {
    return f();
  } catch (const StatusError& error) {
    throw errorOf(error.status());
  }
}

// The document an insertion stored, or the Error of why it stored none.
int64_t insertedDocument(const InsertOutcome& inserted) {
  // The status has to be checked first: document is dereferenced below without a test of its own.
  throwUnlessOk(inserted.status);
  return *inserted.document;
}

// The keys a range or prefix walk hands out, each with the number of entries of its list.
class KeyCounts {
 public:
  explicit KeyCounts(Database& db) : db_(db) {}

  // The visitor holds `this`, so the KeyCounts must stay alive and in place until the walk is
  // over. The key arrives as a view and is copied, as the list outlives the walk.
  EntryVisitor visitor() {
    return [this](std::string_view key, POSTINGSPTR posting) {
      keys_.push_back({std::string(key), readPostingCount(db_.postings(), posting)});
    };
  }
  // The keys, once the walk came to `status`.
  std::vector<KeyCount> after(const Status& status) {
    // A walk that failed part way throws here, and the keys it had gathered are dropped. The list
    // is moved out, so this is to be called once.
    throwUnlessOk(status);
    return std::move(keys_);
  }

 private:
  Database& db_;
  std::vector<KeyCount> keys_;
};

}  // namespace

// `inserter` is built from `db` and must stay declared after it. Moving an Index hands over only
// the pointer to its Impl, so `db` keeps its address.
struct Index::Impl {
  std::string dir;
  Database db;
  DocumentInserter inserter{db};

  Impl(const std::string& directory, const OpenOptions& options) : dir(directory) {
    // The wait is checked before any file is touched: -1, NaN and 1e7 seconds all end in the Error
    // below, with the directory left alone. It is set on `db` here because opening or creating the
    // database is what then waits for the lock.
    const std::optional<std::chrono::milliseconds> wait = lockWaitOf(options.lockWait.count());
    if (!wait)
      throw Error(Error::Code::Invalid,
                  format("lockWait must be from 0 to %.0f seconds, not %g", kLongestLockWait, options.lockWait.count()));
    db.setLockWait(*wait);
  }
  // This also runs when open() throws in the constructor of Index, as impl_ is complete by then;
  // the lock may not have been obtained in that case.
  ~Impl() {
    if (db.lock().held()) dbclose(db);
  }

  // Used for the first opening and again by rebuild(). The parameters are read before the files
  // are opened.
  void open() {
    throwUnlessOk(setparms(db, dir));
    throwUnlessOk(dbopen(db, dir));
  }

  // DOCWORDS as it stands, brought up to date: the Index holds the lock to write it, unless the
  // database is open read-only. It is only a cache of what TEXTFILE tells, so a failure to save
  // it costs later searches the scanning and nothing more.
  DocWords currentWords() {
    // A failure to load is thrown as an Error, unlike a failure to save.
    DocWords words = guarded([&] { return DocWords::load(db.lock().directory(), db.text(), db.wordFormat()); });
    if (words.stale() && !firstReadOnly(db)) statusOf([&] { words.save(db.lock().directory()); });
    return words;
  }
};

Index::Index(const std::string& dir, const OpenOptions& options) : impl_(std::make_unique<Impl>(dir, options)) {
  impl_->open();
}

// Takes over an Impl whose database create() has already made and left open, so open() is not
// called again.
Index::Index(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Index Index::create(const std::string& dir, const Settings& settings, const OpenOptions& options) {
  auto impl = std::make_unique<Impl>(dir, options);
  const WordFormat words = settings.words == Settings::Words::Letters ? WordFormat::Letters : WordFormat::Unicode;
  throwUnlessOk(dbcreate(impl->db, dir, Parms{settings.pageSize, settings.growthFactor, {}, words}));
  return Index(std::move(impl));
}

Index Index::openOrCreate(const std::string& dir, const Settings& settings, const OpenOptions& options) {
  // The parms file alone decides. Where it exists, `settings` is ignored; a directory with a
  // TEXTFILE but no parms goes to create(), which refuses it.
  if (io::examinePath(pathIn(dir, PARMSFILE), io::Links::Follow)) return Index(dir, options);
  return create(dir, settings, options);
}

// Defaulted here, where Impl is a complete type, as unique_ptr needs to delete it. An Index that
// was moved from has a null impl_ and may only be destroyed or assigned to.
Index::~Index() = default;
Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;

// Documents are known by the offset of their separator byte in TEXTFILE. "Dog and cat" inserted
// first is at 0 and takes 1 + 11 bytes, so the next document is at 12.
int64_t Index::insert(const std::string& path) { return insertedDocument(impl_->inserter.insertDocument(path)); }

int64_t Index::insertText(std::string_view text, const std::string& name) {
  return insertedDocument(impl_->inserter.insertText(text, name));
}

Hits Index::search(const std::string& query, const SearchOptions& options) {
  Database& db = impl_->db;
  const DocWords words = impl_->currentWords();
  SearchParams params;
  params.order = options.order == SearchOptions::Order::Rank ? SearchParams::Order::Rank : SearchParams::Order::Insertion;
  params.limit = options.limit;
  const SearchOutcome found = ftindex::search(db, words, query, params);
  // A refused query is handled apart from other failures because its message also draws on the
  // notes.
  if (found.status.code() == Status::Code::Invalid)
    throw Error(Error::Code::Invalid, messages::queryRefusal(found.status, found.notes));
  throwUnlessOk(found.status);
  Hits hits{{}, found.count, {}};
  for (const Status& note : found.notes) hits.notes.push_back(messages::reasonOf(note));
  // Built once for all the hits. A document without a name or title gets an empty string.
  const DocumentNames names(db.names());
  for (const SearchHit& hit : found.hits) {
    Hit& h = hits.hits.emplace_back();
    h.offset = hit.document;
    h.name = names.nameOf(hit.document).value_or("");
    h.title = names.titleOf(hit.document).value_or("");
    h.score = hit.score;
    h.snippet = hit.snippet;
    // Spans count bytes within the snippet, not the document: in "Of interest: the interest rate."
    // the first begins at 3.
    for (const SnippetSpan& span : hit.spans) h.spans.push_back({span.begin, span.end});
  }
  return hits;
}

std::vector<WordCount> Index::words(const std::string& prefix) {
  const std::optional<std::string> searchable = searchablePrefix(prefix, impl_->db.wordFormat());
  if (!searchable) throw Error(Error::Code::Invalid, "illegal word:|" + prefix + "|");
  // The counts come from whole words, since keys cannot tell them apart in a letters database:
  // "interest" and "interesting" share one key there.
  const DocWords words = impl_->currentWords();
  Result<std::vector<PrefixWord>> found = wordsWithPrefix(impl_->db, words, *searchable);
  throwUnlessOk(found.status());
  std::vector<WordCount> counts;
  for (const PrefixWord& w : *found) counts.push_back({w.word, w.documents});
  return counts;
}

std::vector<int64_t> Index::postings(const std::string& word) {
  const WordLookup lookup = lookupWord(impl_->db, word);
  throwUnlessOk(lookup.status);
  // A common word, a string that is no word and a word not indexed all give an empty list, not an
  // Error. In a letters database a document appears once for each of its words under the key, so
  // its offset can repeat.
  if (lookup.list == KEYNOTFOUND) return {};
  return guarded([&] {
    const std::vector<TEXTPTR> documents = readPostings(impl_->db.postings(), lookup.list);
    return std::vector<int64_t>(documents.begin(), documents.end());
  });
}

std::string Index::document(int64_t offset) {
  // The range is tested before the cast: 1 << 40 cut down to 32 bits would be 0 and pass for the
  // first document.
  std::optional<std::string_view> text = offset >= 0 && offset <= INT32_MAX
                                             ? documentText(impl_->db.text(), static_cast<TEXTPTR>(offset))
                                             : std::nullopt;
  if (!text) throw Error(Error::Code::NotFound, format("no document starts at offset %lld", static_cast<long long>(offset)));
  return std::string(*text);
}

std::string Index::name(int64_t offset) {
  // Unlike document() and remove(), this does not throw: an offset out of range and a document
  // without a name both give "".
  if (offset < 0 || offset > INT32_MAX) return {};
  const DocumentNames names(impl_->db.names());
  const std::optional<std::string_view> name = names.nameOf(static_cast<TEXTPTR>(offset));
  return name ? std::string(*name) : std::string();
}

void Index::remove(int64_t offset) {
  if (offset < 0 || offset > INT32_MAX)
    throw Error(Error::Code::NotFound,
                format("no document of %s begins at offset %lld", TEXTFILE, static_cast<long long>(offset)));
  guarded([&] { throwUnlessOk(removeDocument(impl_->db, static_cast<TEXTPTR>(offset))); });
}

std::vector<DocumentInfo> Index::documents() {
  const DocumentNames names(impl_->db.names());
  std::vector<DocumentInfo> documents;
  // Removed documents are listed too. The size leaves out the separator: a document at 0 with 45
  // bytes of text is followed by one at 46.
  for (const int64_t start : documentStarts(impl_->db.text())) {
    const TEXTPTR document = static_cast<TEXTPTR>(start);
    const std::optional<std::string_view> name = names.nameOf(document);
    documents.push_back({start, std::string(name.value_or("")),
                         static_cast<int64_t>(documentText(impl_->db.text(), document)->size()),
                         names.removed(document)});
  }
  return documents;
}

std::vector<KeyCount> Index::range(const std::string& low, const std::string& high) {
  const RangeBounds bounds(low, high, impl_->db.wordFormat());
  // Bounds that cannot be searched for, such as a common word, are refused before the walk starts.
  if (!bounds.usable()) throw Error(Error::Code::Invalid, unterminated(messages::linesOf(bounds.filtered())));
  KeyCounts keys(impl_->db);
  return guarded([&] { return keys.after(ftindex::range(impl_->db, bounds, keys.visitor())); });
}

std::vector<KeyCount> Index::prefix(const std::string& prefix) {
  KeyCounts keys(impl_->db);
  return guarded([&] {
    const QueryOutcome outcome = ftindex::prefix(impl_->db, prefix, keys.visitor());
    // Here the refusal is known only from the outcome, so it is tested before the status.
    if (outcome.refused) throw Error(Error::Code::Invalid, unterminated(messages::linesOf(outcome.filtered)));
    return keys.after(outcome.status);
  });
}

std::vector<NearPair> Index::near(double distance) {
  std::vector<NearPair> pairs;
  throwUnlessOk(ftindex::near(impl_->db, distance, [&](const KeyPair& pair) {
    pairs.push_back({pair.first, pair.second, pair.distance});
  }));
  return pairs;
}

int64_t Index::countNear(double distance) {
  const Result<long long> count = ftindex::countNear(impl_->db, distance);
  throwUnlessOk(count.status());
  return *count;
}

std::vector<int64_t> Index::query(const std::vector<std::string>& words, Match match) {
  // Words that are common are left out of the match: "lazy", "the", "fox" asks for lazy and fox,
  // and "the" alone finds nothing.
  const DocumentsOutcome found = ftindex::query(impl_->db, words, match == Match::Any);
  throwUnlessOk(found.status);
  return std::vector<int64_t>(found.documents.begin(), found.documents.end());
}

std::vector<std::string> Index::check(bool deep) {
  std::vector<std::string> lines;
  // Problems found are returned as lines, and an empty result means none were found. Only a fatal
  // error that stops the check is thrown.
  Problems problems([&](const std::string& line) { lines.push_back(line); });
  guarded([&] { checkDatabase(impl_->db, deep, problems); });
  return lines;
}

void Index::rebuild() {
  throwUnlessOk(changeable(impl_->db));  // the files put in place of the index's would be writable
  // A failure throws here, before the files in use are closed.
  throwUnlessOk(rebuildIndex(impl_->db, {}).status());
  closeFiles(impl_->db);  // the old files, renamed over; the lock stays this Index's
  impl_->open();
}

}  // namespace ftindex
