// ftindex: a disk-resident full-text index of plain-text documents.
//
// The public interface of the ftindex core library, the header a user of the installed package
// includes (<ftindex/version.h> beside it holds the version):
//
//   find_package(ftindex REQUIRED)                   # or: pkg-config --cflags --libs ftindex
//   target_link_libraries(app PRIVATE ftindex::core)
//
//   #include <ftindex/index.h>
//   ftindex::Index index = ftindex::Index::create("my-db");   // or ftindex::Index index("my-db")
//   index.insert("notes.txt");
//   index.insertText("A tree of words, kept on disk.", "memo");
//   for (int64_t d : index.postings("Tree")) std::cout << index.document(d);
//
// A database is a directory with four files: "parms" (the page size and the growth factor of
// posting blocks, e.g. "256 1.5"), B-TREE_FILE, POSTINGSFILE and TEXTFILE, the same files the
// ftindex console and ftindex-tool work on. Keys are words of letters, lower-cased; common English
// words are not indexed; only about the first eight letters of a word tell keys apart. A document
// is known by its offset in TEXTFILE.
//
// Errors: every call that can't do its work throws ftindex::Error, with a code (Error::Code) and a
// message that says why in the words the console would use. A database left by a failed call is as consistent as the file
// system made it; check() tells.
//
// Ownership and threads: an Index owns its database for as long as it lives. It holds an
// exclusive lock on the directory (flock), so that no console, ftindex-tool or other Index can
// open the database meanwhile, and it reads and changes the files through memory mappings. The
// lock belongs to the Index, not to the process: a second Index on the same directory waits for
// it (10 s unless OpenOptions::lockWait says otherwise) and is then refused, even within one
// process, just as another program's would be ("... is in use by another process"); only when the
// first is destroyed can the database be opened again. An Index
// keeps state of its own between calls, reads included, so calls on one Index must not overlap:
// use it from one thread at a time (it may move between threads). Indexes on different
// databases share nothing and may be used by different threads at once. A child made by fork
// shares the lock of its parent's Indexes and must not use them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GNUC__)
#define FTINDEX_EXPORT __attribute__((visibility("default")))
#else
#define FTINDEX_EXPORT
#endif

namespace ftindex {

// What a call throws when it can't do its work: a code a program can act on, and a message that
// says why in the words the console would use.
class FTINDEX_EXPORT Error : public std::runtime_error {
 public:
  enum class Code {
    NotFound,   // what was named does not exist: a database without "parms", a document at no offset
    Refused,    // not done, for the reason the message gives; the database is as it was
    Corrupted,  // a file of the database is damaged
    Aborted,    // a page too large to be written, or of an illegal type: nothing more is done
    IoError,    // the system refused to read or write a file (systemError() tells why)
    InUse,      // another program or Index holds the database
    Invalid,    // an argument or the parameters can't be used
  };

  Error(Code code, const std::string& message, int systemError = 0)
      : std::runtime_error(message), code_(code), systemError_(systemError) {}

  Code code() const { return code_; }
  int systemError() const { return systemError_; }  // the errno of an I/O error; 0 otherwise

 private:
  Code code_;
  int systemError_;
};

// The parameters of a new database, as its file "parms" holds them.
struct Settings {
  int pageSize = 256;         // bytes per page of B-TREE_FILE, from 17 to 1048576; fixed for the database's life
  double growthFactor = 1.5;  // from 1.5 to 1000: how much larger each size of posting block is
  // What a word is, fixed for the database's life: Unicode, a run of letters, marks and digits
  // of any script, folded (case and diacritics aside), each key a word of its own; or Letters, a
  // run of A-Z and a-z ordered by key value, as the console makes its databases.
  enum class Words { Unicode, Letters } words = Words::Unicode;
};

// How an Index opens its database.
struct OpenOptions {
  // How long opening waits for another program or Index that holds the database to let it go,
  // before it is refused ("... is in use by another process"): from 0, which refuses at once, to
  // 1000000 s (an Error otherwise); a fraction of a millisecond counts as a whole one.
  std::chrono::duration<double> lockWait = std::chrono::seconds(10);
};

// A key and the number of entries of its posting list (as the console's P shows it: a document
// counts once for each of its distinct words that map to the key).
struct KeyCount {
  std::string key;
  int64_t count = 0;
};

// Two keys whose key values are `distance` apart; `first` sorts before `second`.
struct NearPair {
  std::string first;
  std::string second;
  double distance = 0.0;
};

// A document of TEXTFILE as documents() lists it.
struct DocumentInfo {
  int64_t offset = 0;  // where it starts in TEXTFILE, which identifies it
  std::string name;    // the name recorded for it, as name() gives it; empty for none
  int64_t size = 0;    // the bytes of its text, as document() gives it
  bool removed = false;  // removed by remove(): no search or query finds it any more
};

// How search() orders and cuts its answer.
struct SearchOptions {
  enum class Order { Rank, Insertion };
  Order order = Order::Rank;  // best first by BM25, or ascending by offset (the order of insertion)
  size_t limit = 10;          // hits at most; 0 for every one
};

// The bytes [begin, end) of a snippet that a term of the query matched.
struct MatchSpan {
  size_t begin = 0;
  size_t end = 0;
};

// A document that answers a query.
struct Hit {
  int64_t offset = 0;   // the document's offset in TEXTFILE
  std::string name;     // as name() gives it
  std::string title;    // the title its content gave (an HTML page's, a manual page's NAME line), or empty
  double score = 0.0;   // its BM25 score: higher is better
  std::string snippet;  // a window of its text around its best match
  std::vector<MatchSpan> spans;
};

struct Hits {
  std::vector<Hit> hits;           // the first `limit`, in the order asked for
  size_t count = 0;                // every document that answers
  std::vector<std::string> notes;  // the terms left out (common words), a line each
};

// A word of the documents and the number of documents that hold it.
struct WordCount {
  std::string word;
  size_t documents = 0;
};

// Whether query() wants the documents that hold all of its words or any of them.
enum class Match { All, Any };

class FTINDEX_EXPORT Index {
 public:
  // Opens the database in `dir`, which must hold "parms", creating any of the other three files
  // that is missing, empty, as the console does. A database that another program or Index holds
  // is waited for up to options.lockWait, then refused: the Error says that the directory is in
  // use by another process. A file that
  // exists is never replaced: one that can't be read is refused ("ftindex: cannot open FILE:
  // <system error>"), one that can't be written is opened to be read, and then every call that
  // would change the database is refused with an Error that names it ("Error: FILE is open
  // read-only - ...").
  explicit Index(const std::string& dir, const OpenOptions& options = {});

  // Creates a new database in `dir` with `settings` and opens it. `dir` is made if it does not
  // exist (its parent must); one that holds "parms" already holds a database and is refused, and
  // so are settings the console would refuse in "parms". The lock is waited for as Index(dir)
  // waits for it.
  static Index create(const std::string& dir, const Settings& settings = {}, const OpenOptions& options = {});

  // Opens the database in `dir` when it holds "parms", as Index(dir) does; else creates one there
  // with `settings`, as create() does (a directory that holds database files but no "parms" is
  // refused, since nothing tells the page size of its tree).
  static Index openOrCreate(const std::string& dir, const Settings& settings = {}, const OpenOptions& options = {});

  ~Index();
  Index(Index&&) noexcept;
  Index& operator=(Index&&) noexcept;

  // Adds the regular file at `path` as a new document and indexes its words; returns the
  // document's offset in TEXTFILE, which identifies it. Words too long to be keys are skipped.
  // A file that can't be inserted is refused with an Error and the database is left as it was:
  // one that can't be opened or isn't a regular file, and one that holds the byte 0x16, which
  // separates documents in TEXTFILE ("Error: PATH contains the byte 0x16 that separates
  // documents - not inserted"); and any while DOCNAMES can't take the document's name ("Error:
  // DOCNAMES is open read-only - PATH not inserted").
  int64_t insert(const std::string& path);

  // Adds `text` as a new document, stored and indexed exactly as a file holding the same bytes
  // would be by insert(); returns its offset. `name` says what the text is (a path, a URL) and
  // stands for it in the message of a refusal ("the text" when empty); one that is not empty is
  // recorded as the document's name in DOCNAMES, as it stands (refused, as insert() refuses a
  // file, while DOCNAMES can't take it). Text holding the byte 0x16, which
  // separates documents in TEXTFILE, is refused, and nothing changes.
  int64_t insertText(std::string_view text, const std::string& name = {});

  // The offsets of the documents in the posting list of `word`'s key, in the order they were
  // inserted (a document twice when two of its words count as the same key): keys, not words,
  // as the console's S answers. Case does not matter; a common word or one that is not all
  // letters gives none. search(query, options) answers in whole words.
  std::vector<int64_t> postings(const std::string& word);
  [[deprecated("search(word) is postings(word); search(query, options) answers in whole words")]]
  std::vector<int64_t> search(const std::string& word) { return postings(word); }

  // The documents that answer `query`, whole words rather than keys: words (all of them must be
  // there, case aside), pre* (a word that begins with "pre"), "a phrase" (its words one after
  // another), -term (a document without it), OR between terms ("a b OR c": a and b, or c). A
  // common word is left out with a note; a query of only such terms, or one that is malformed (a
  // byte that can't be part of a word, a phrase not closed), is refused with an Error that says
  // why. Hits are ranked by BM25 as SQLite's FTS5 computes it (k1 = 1.2, b = 0.75), ties by
  // offset, each with a snippet. Brings DOCWORDS, what the ranking knows of each document, up to
  // date when documents were added without it (by the console).
  Hits search(const std::string& query, const SearchOptions& options);

  // The words of the documents that begin with `prefix` (case does not matter, nor in a unicode
  // database diacritics; refused unless it is a word of the database's format), in byte order,
  // with the number of documents that hold each.
  std::vector<WordCount> words(const std::string& prefix);

  // The text of the document at `offset`, as it was inserted.
  std::string document(int64_t offset);

  // The name recorded for the document at `offset`: the absolute path insert() opened, or the
  // name insertText() was given; empty for a document without one.
  std::string name(int64_t offset);

  // Removes the document at `offset`, as one transaction (all of it, or after a failure or a kill
  // nothing): its words leave the index, so that no search or query finds it, and DOCNAMES marks
  // it removed. Its text stays in TEXTFILE, where no offset moves, and document() and name() still
  // give it. Refused with an Error when no document starts at `offset` ("no document of TEXTFILE
  // begins at offset N"), when it is removed already, and when DOCNAMES can't be written.
  void remove(int64_t offset);

  // Every document of TEXTFILE, removed ones included, ascending by offset.
  std::vector<DocumentInfo> documents();

  // The keys from `low` to `high`, both included and in either order, in key order. Each bound
  // is a word as search() takes it; a common word or one that is not a word of the database's
  // format (all letters; in a unicode database, one word) is refused with an Error, as the
  // console refuses it.
  std::vector<KeyCount> range(const std::string& low, const std::string& high);

  // The keys that start with `prefix` (case does not matter; refused unless it is a word of the
  // database's format), in key order. In a letters database a prefix of eight or more letters
  // finds just the key equal to it, if any.
  std::vector<KeyCount> prefix(const std::string& prefix);

  // Every pair of keys whose key values differ by at most `distance`, ordered by the first key
  // and then the second; countNear() counts them without forming them. A word's key value weighs
  // its letters 1, 1/128, 1/128^2, ...: words that differ first in their second letter are about
  // 0.01 to 0.2 apart, in their third about 1e-4 to 1e-3. The keys of a unicode database have no
  // key values: refused there with an Error.
  std::vector<NearPair> near(double distance);
  int64_t countNear(double distance);

  // The documents that contain every one of `words` (Match::Any: at least one), ascending and
  // each once. A common word or one that is not a word of the database's format is left out; with
  // none left there is no document.
  std::vector<int64_t> query(const std::vector<std::string>& words, Match match = Match::All);

  // The problems that ftindex-tool check finds, one line each, naming the page, key or offset at
  // fault; empty for a sound database. `deep` also compares every posting list with what indexing
  // the documents again would give. Reads only.
  std::vector<std::string> check(bool deep = false);

  // Builds a fresh index from TEXTFILE alone and puts it in place of the old one, as
  // ftindex-tool rebuild does: bytes before the first document of TEXTFILE (a damaged first
  // byte) belong to no document and are skipped, and check() goes on naming them; a TEXTFILE
  // without any document gives an empty index. TEXTFILE is only read.
  void rebuild();

 private:
  struct Impl;
  explicit Index(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace ftindex
