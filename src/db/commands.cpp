#include "db/commands.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <span>
#include <string_view>

#include "btree/keyorder.h"
#include "btree/treesearch.h"
#include "text/documentwords.h"
#include "extract/html.h"
#include "extract/manpage.h"
#include "extract/pdf.h"
#include "text/unicodewords.h"
#include "text/wordset.h"
#include "util/contenthash.h"
#include "util/path.h"
#include "util/sizeless.h"

namespace ftindex {
namespace {

// What the system says of the open document to insert, when it is a regular file other than
// TEXTFILE. Anything else could make the copy block (a FIFO or device) or never end (TEXTFILE
// copied into itself).
std::optional<io::FileFacts> insertable(const Database& db, const io::File& input) {
  std::optional<io::FileFacts> facts = input.examine();
  if (!facts || !facts->regular || facts->id == db.text().file().id()) return std::nullopt;
  return facts;
}

// The record of a file inserted as `fname`, but for its document and content hash, which are
// known once it is stored: its path made absolute against the working directory, and what the
// open file was like (`file`). None when that directory has no name and the path is relative.
std::optional<DocumentRecord> recordOfFile(const std::string& fname, const io::FileFacts& file) {
  std::optional<std::string> name = io::documentName(io::workingDirectory(), fname);
  if (!name) return std::nullopt;
  const DocumentFacts facts{.size = file.size, .mtimeNs = file.mtimeNs, .inode = file.id.inode, .device = file.id.device};
  return DocumentRecord{0, facts, std::move(*name)};
}

// The words of `words` in the set's order, the order indexing enters them, as views of the set;
// the set is drained.
std::vector<std::string_view> drained(WordSet& words) {
  std::vector<std::string_view> keys;
  std::string_view word;
  while (words.hgetnext(word) == 1) keys.push_back(word);
  return keys;
}

// Enters `keys` into the tree under `docStart`, in order; returns how many were entered.
int64_t enterWords(Database& db, std::span<const std::string_view> keys, TEXTPTR docStart,
                   const std::function<void(const Status&)>& refused) {
  int64_t entered = 0;
  insertKeys(db, keys, docStart, [&](const Status& inserted) {
    if (inserted.ok())
      ++entered;
    else if (refused)
      refused(inserted);
  });
  return entered;
}

// The keys of `text`, scanned as a document of `db`, in the order indexing enters them, as views
// of `words`, which holds them.
std::vector<std::string_view> documentKeys(const Database& db, std::string_view text, WordSet& words) {
  words.inithash();
  collectDocumentWords(text, db.wordFormat(), words);
  return drained(words);
}

// A document named `name` whose words POSTINGSFILE has no room for is refused whole: a document
// indexed under some of its words only would be missing from the searches for the others.
Status postingsFull(const std::string& name) {
  return Status::refused(Status::Condition::WordsOverflow,
                         Status::Facts{.file = POSTINGSFILE, .name = name, .number = kMaxFileOffset});
}

// What entering `keys` in order would add to POSTINGSFILE (GrowthPlan): each key's list as the
// tree holds it, or as the keys before it in the document leave it. Keys too long to be entered
// are passed over, as the tree refuses them with nothing written.
int64_t plannedGrowth(Database& db, std::span<const std::string_view> keys) {
  GrowthPlan plan(db.postings());
  std::map<std::string_view, NUMPTRS, KeyLess> counts(KeyLess{db.keyOrder()});  // two words of one key share its list
  for (const std::string_view key : keys) {
    if (keyTooLong(db.tree().pageSize(), key)) continue;
    auto [list, first] = counts.try_emplace(key, 0);
    if (first) {
      const POSTINGSPTR stored = treesearch(db.tree(), 1, key);
      if (stored != KEYNOTFOUND) list->second = readPostingCount(db.postings(), stored);
    }
    plan.append(list->second++);
  }
  return plan.grownBy();
}

// Refused (postingsFull) when entering the words of the document `text` would take POSTINGSFILE
// past its limit; found before anything is written. Far from the limit the bound for any
// document of its size settles it; near it, the document's words are looked up. Damage met on the
// way is left for the insertion to meet where it lies.
Status roomForWords(Database& db, std::string_view text, const std::string& name) {
  const int64_t size = db.postings().file().size();
  const int64_t mostWords = static_cast<int64_t>(text.size()) / 2 + 1;  // each but the last ends at a byte of its own
  if (size + growthBound(db.postings(), mostWords) <= kMaxFileOffset) return Status();
  WordSet words;
  const std::vector<std::string_view> keys = documentKeys(db, text, words);
  int64_t grown = 0;
  if (!statusOf([&] { grown = plannedGrowth(db, keys); }).ok()) return Status();  // dropped: met again where it lies
  return size + grown <= kMaxFileOffset ? Status() : postingsFull(name);
}

// The refusals that come before a document's bytes are looked at: those of any change
// (refusalBeforeChanging; a document `named` needs its record, without which it can't be found by
// name, to be removed or brought up to date), and a document that would take TEXTFILE past its
// limit.
Status refusalBeforeStoring(const Database& db, const std::string& name, int64_t size, bool named) {
  if (Status refused = refusalBeforeChanging(db, Status::Condition::NotInserted, name, named); !refused.ok())
    return refused;
  return roomFor(db.text(), size);
}

// A file whose size reads 0 on a file system that does not report sizes (/proc, /sys) would go in
// as an empty document, whatever it holds: it is refused.
Status sizeNotReported(const std::string& name, const char* fileSystem) {
  return Status::refused(Status::Condition::SizeNotReported, Status::Facts{.name = name, .detail = fileSystem});
}

// A document that holds a TAG would read back as several: it is refused before anything is
// written.
Status holdsSeparator(const std::string& name) {
  return Status::refused(Status::Condition::HoldsSeparator, Status::Facts{.name = name});
}

// Appends `input` to TEXTFILE (appendDocument). A long document is copied from its file's
// mapping: if another process cuts the file short meanwhile, the write from the pages that are
// gone fails with EFAULT, and TEXTFILE is cut back. That is the input's failure, not TEXTFILE's,
// and is said so. (Were the pages touched here rather than by the write, the SIGBUS handler
// would end the process, "FILE was cut short by another process", with nothing written.)
Result<TEXTPTR> copyIn(Database& db, const std::string& fname, const DocumentInput& input) {
  try {
    return appendDocument(db.text(), input.bytes());
  } catch (const StatusError& failed) {
    if (failed.status().systemError() != EFAULT) throw;
    raise(Status::ioError(Status::Condition::InputCutShort,
                          Status::Facts{.file = fname, .name = fname, .systemError = EFAULT}));
  }
}

// Names and indexes the document just stored at `StartNewText`, scanned where it now lies in
// TEXTFILE: every byte stored, after its TAG. A long file is copied from its mapping, which shows
// what another process writes into the file meanwhile: a TAG that came in so is refused, and the
// transaction of the insertion takes the document out of TEXTFILE again. `name` stands for the
// document in messages; `recorded`, when given, goes into DOCNAMES for the document, with the
// title its content gave (outcome.title) and the
// content hash of the bytes stored, or `sourceHash` when given: that of the file's own bytes, where
// the bytes stored are made from them (expanded, converted), so that an unchanged file still
// hashes as its record. The document's words are gathered in `words`.
void indexStored(Database& db, WordSet& words, TEXTPTR StartNewText, const std::string& name,
                 std::optional<DocumentRecord> recorded, std::optional<uint64_t> sourceHash, InsertOutcome& outcome) {
  const std::string_view stored = bytesFrom(db.text(), StartNewText + 1);
  if (holdsTag(stored)) raise(holdsSeparator(name));
  if (recorded) {
    recorded->document = StartNewText;
    recorded->title = outcome.title;
    recorded->facts.hash = sourceHash.value_or(contentHash(stored));
    db.names().appendDocument(*recorded);
  }
  outcome.document = StartNewText;
  // The words stored can be more than those roomForWords planned for, when another process wrote
  // into the input during the copy: a document too large for POSTINGSFILE is still refused whole.
  outcome.words = enterWords(db, documentKeys(db, stored, words), StartNewText, [&](const Status& refused) {
    if (refused.condition() == Status::Condition::PostingsFull) raise(postingsFull(name));
    outcome.refusedWords.push_back(refused);
  });
}

// Stores `text`, which no file holds as it stands (a UTF-16 file converted to UTF-8), as the
// document `name`, with the checks a file's bytes pass before they are stored.
Result<TEXTPTR> storeText(Database& db, std::string_view text, const std::string& name) {
  if (holdsTag(text)) raise(holdsSeparator(name));
  raiseUnlessOk(roomFor(db.text(), static_cast<int64_t>(text.size())));
  raiseUnlessOk(roomForWords(db, text, name));
  return appendDocument(db.text(), text);
}

// True when `bytes`, read by a database of `db`'s word format, are UTF-16 to be stored as UTF-8.
bool isUtf16(const Database& db, std::string_view bytes) {
  return db.wordFormat() == WordFormat::Unicode && startsWithUtf16Mark(bytes);
}

// The text `content`, of the file `fname`, makes as what `outcome` says it is: HTML the text a
// reader sees, a manual page the text man shows (a page that only points to another is refused),
// a PDF the text pdftotext reads of it; none for plain text. The title it gives goes to `outcome`.
std::optional<std::string> textOfForm(std::string_view content, const std::string& fname, InsertOutcome& outcome) {
  switch (outcome.form) {
    case DocumentForm::Html: {
      // The title is what a reader sees first, on the page's tab: the text begins with it, so that
      // a search finds its words as it finds a manual page's NAME line.
      HtmlText page = htmlText(content);
      outcome.title = std::move(page.title);
      return outcome.title.empty() ? std::move(page.text) : outcome.title + "\n" + page.text;
    }
    case DocumentForm::ManPage: {
      ManPageText page = manPageText(content);
      if (!page.includes.empty())
        raise(Status::refused(Status::Condition::ManPageLink, Status::Facts{.name = fname, .detail = page.includes}));
      outcome.title = std::move(page.title);
      return std::move(page.text);
    }
    case DocumentForm::Pdf: {
      Result<std::string> text = pdfText(content, fname);
      if (!text.ok()) raise(text.status());
      return std::move(*text);
    }
    case DocumentForm::Plain: break;
  }
  return std::nullopt;
}

// The text a file's `bytes` make for a document of `db`, or none when they are stored as they
// stand (plain text; any file whose form is not read). Read `byForm`, a compressed file is its
// content, and a content of another form than plain text is its text (textOfForm); one of a form
// not in `forms` is refused before it is read, so no reader is started for it. In a unicode
// database UTF-16 with its byte-order mark is converted to UTF-8. A TAG in a text so made is a
// space: it was never a byte of the document as a reader sees it.
std::optional<std::string> textMadeOf(const Database& db, std::string_view bytes, const std::string& fname, bool byForm,
                                      FormSet forms, InsertOutcome& outcome) {
  std::optional<std::string> made;
  if (byForm) {
    outcome.compression = compressionOf(bytes);
    if (outcome.compression != Compression::None) {
      Result<std::string> content = expand(bytes, outcome.compression, fname);
      if (!content.ok()) raise(content.status());
      made = std::move(*content);
    }
    outcome.form = formOf(made ? std::string_view(*made) : bytes);
  }
  if (!forms.holds(outcome.form))
    raise(Status::refused(Status::Condition::FormNotRead,
                          Status::Facts{.name = fname, .detail = std::string(formName(outcome.form))}));
  if (std::optional<std::string> text = textOfForm(made ? std::string_view(*made) : bytes, fname, outcome))
    made = std::move(text);
  if (isUtf16(db, made ? std::string_view(*made) : bytes)) made = utf8FromUtf16WithMark(made ? *made : bytes);
  if (made) std::replace(made->begin(), made->end(), static_cast<char>(TAG), ' ');
  return made;
}

// What an insertion comes to once its transaction ended: one that was undone stored no document and
// entered no word, whatever it had done before its error.
InsertOutcome undoneUnlessOk(InsertOutcome& outcome) {
  if (!outcome.status.ok()) {
    outcome.document.reset();
    outcome.words = 0;
  }
  return std::move(outcome);
}

}  // namespace

Status refusalBeforeChanging(const Database& db, Status::Condition refusal, const std::string& what, bool recorded) {
  Status why;
  if (const char* file = firstReadOnly(db))
    why = openReadOnly(file);
  else if (recorded && !db.names().writable())
    why = db.names().whyNotWritable();
  if (why.ok()) return why;
  return Status::refused(refusal, Status::Facts{.name = what}).because(std::move(why));
}

Status cannotOpenInput(const std::string& fname) {
  return Status::refused(Status::Condition::InputUnopened, Status::Facts{.name = fname});
}

InsertOutcome DocumentInserter::insertDocument(const std::string& fname) {
  std::optional<io::File> input = io::File::open(fname, io::File::Mode::ReadOnly);
  if (input) return insertDocument(std::move(*input), fname);
  InsertOutcome refused;
  refused.status = cannotOpenInput(fname);
  return refused;
}

InsertOutcome DocumentInserter::insertDocument(io::File input, const std::string& fname) {
  Database& db = db_;
  InsertOutcome outcome;
  const std::optional<io::FileFacts> facts = insertable(db, input);
  if (!facts) {
    outcome.status = cannotOpenInput(fname);
    return outcome;
  }
  if (const char* fileSystem = io::sizeNotReportedOn(input, *facts)) {
    outcome.status = sizeNotReported(fname, fileSystem);
    return outcome;
  }
  std::optional<DocumentRecord> recorded = recordOfFile(fname, *facts);
  if (Status refused = refusalBeforeStoring(db, fname, facts->size, recorded.has_value()); !refused.ok()) {
    outcome.status = refused;
    return outcome;
  }
  outcome.status = changeWhole(db, [&] {
    std::optional<uint64_t> sourceHash;
    // The input is let go once copied (a long one unmapped), before the stored copy is scanned.
    Result<TEXTPTR> StartNewText = [&] {
      const DocumentInput bytes = DocumentInput::read(std::move(input), facts->size);
      const std::optional<std::string> made =
          textMadeOf(db, bytes.bytes(), fname, reading_ == Reading::ByForm, forms_, outcome);
      if (!made) {
        if (holdsTag(bytes.bytes())) raise(holdsSeparator(fname));
        raiseUnlessOk(roomForWords(db, bytes.bytes(), fname));
        return copyIn(db, fname, bytes);
      }
      sourceHash = contentHash(bytes.bytes());
      return storeText(db, *made, fname);
    }();
    if (!StartNewText.ok()) raise(StartNewText.status());
    indexStored(db, words_, *StartNewText, fname, std::move(recorded), sourceHash, outcome);
  });
  return undoneUnlessOk(outcome);
}

InsertOutcome DocumentInserter::insertText(std::string_view text, const std::string& name) {
  Database& db = db_;
  InsertOutcome outcome;
  const std::string what = name.empty() ? "the text" : name;
  if (Status refused = refusalBeforeStoring(db, what, static_cast<int64_t>(text.size()), !name.empty());
      !refused.ok()) {
    outcome.status = refused;
    return outcome;
  }
  if (holdsTag(text)) {
    outcome.status = holdsSeparator(what);
    return outcome;
  }
  outcome.status = changeWhole(db, [&] {
    raiseUnlessOk(roomForWords(db, text, what));
    Result<TEXTPTR> StartNewText = appendDocument(db.text(), text);
    if (!StartNewText.ok()) raise(StartNewText.status());
    std::optional<DocumentRecord> recorded;
    if (!name.empty()) recorded = DocumentRecord{0, DocumentFacts{.size = static_cast<int64_t>(text.size())}, name};
    indexStored(db, words_, *StartNewText, what, std::move(recorded), std::nullopt, outcome);
  });
  return undoneUnlessOk(outcome);
}

void buildIndex(Database& db, const std::function<void(TEXTPTR docStart)>& onDocument,
                const std::function<void(const Status&)>& refused,
                const std::function<TEXTPTR(TEXTPTR docStart)>& storedAt) {
  GrowInSteps steps(db);
  forEachDocument(
      db.text(), db.wordFormat(),
      [&](TEXTPTR docStart, WordSet& words) {
        if (onDocument) onDocument(docStart);
        enterWords(db, drained(words), storedAt ? storedAt(docStart) : docStart, refused);
      },
      [&](TEXTPTR docStart) { return db.names().isRemoved(docStart); });
}

WordLookup lookupWord(Database& db, std::string typed) {
  WordLookup lookup{filterSearchWord(std::move(typed), db.wordFormat()), KEYNOTFOUND, Status()};
  if (lookup.word.searchable())
    lookup.status = statusOf([&] { lookup.list = treesearch(db.tree(), 1, lookup.word.word); });
  return lookup;
}

}  // namespace ftindex
