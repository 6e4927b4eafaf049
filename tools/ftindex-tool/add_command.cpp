// ftindex-tool add [--binary] [--parms "N GF"] [--update [--prune]] [--exclude GLOB]... PATH...:
// files and the files below directories inserted as documents, each as the console's i inserts
// it; with --update, the documents of files that changed since replaced and those of files gone
// removed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "command.h"
#include "db/commands.h"
#include "db/parms.h"
#include "db/remove.h"
#include "documentsbyname.h"
#include "exclude.h"
#include "extract/compressed.h"
#include "inputs.h"
#include "progress.h"
#include "writerturns.h"
#include "text/unicodewords.h"
#include "util/contenthash.h"
#include "util/file.h"
#include "util/path.h"
#include "util/sizeless.h"

namespace ftindex::tool {
namespace {

// The parms of a database that add creates, unless --parms gives others.
constexpr const char* kDefaultParms = "256 1.5";

// A file that holds a NUL byte in its first 8 KiB is taken for binary, as grep takes it; but not
// one in UTF-16 with its byte-order mark, for a database of the unicode format, which stores it
// as UTF-8.
constexpr size_t kBinaryProbe = 8 * 1024;

bool holdsNul(std::string_view head) { return head.substr(0, kBinaryProbe).find('\0') != std::string_view::npos; }

// True when `head`, the first bytes of what a document holds, look binary to a database of the
// word format `words`. A PDF holds binary streams, but its text is read from it.
bool headLooksBinary(std::string_view head, WordFormat words) {
  if (formOf(head) == DocumentForm::Pdf) return false;
  return !(words == WordFormat::Unicode && startsWithUtf16Mark(head)) && holdsNul(head);
}

// True when what `bytes`, a file's, hold as a document looks binary: their own first bytes, or for
// a compressed file the first of its content (insertion refuses a damaged one with its reason).
bool contentLooksBinary(std::string_view bytes, WordFormat words) {
  const Compression form = compressionOf(bytes);
  return headLooksBinary(form == Compression::None ? bytes : expandedHead(bytes, form, kBinaryProbe), words);
}

bool looksBinary(const io::File& file, WordFormat words) {
  std::optional<io::FileFacts> facts = file.examine();
  if (!facts || !facts->regular) return false;  // what insertion refuses, it refuses itself
  std::string head(kBinaryProbe, '\0');
  if (!statusOf([&] { head.resize(file.readAt(0, head.data(), head.size())); }).ok()) return false;
  if (compressionOf(head) == Compression::None) return headLooksBinary(head, words);
  // A compressed file is read whole (its content may begin after its first 8 KiB): insertion
  // reads it again, as it reads any file it is given.
  std::optional<io::File> whole = file.duplicate();
  bool binary = false;
  if (whole)
    statusOf([&] { binary = contentLooksBinary(DocumentInput::read(std::move(*whole), facts->size).bytes(), words); });
  return binary;  // a file that can't be read is left for insertion to refuse
}

// True when the file that `found` describes is, by what the system says of it alone, the one
// `recorded` was inserted from, unchanged since: the same file (inode and device), of the same
// size and modification time.
bool sameFile(const DocumentFacts& recorded, const io::FileFacts& found) {
  return recorded.size == found.size && recorded.mtimeNs == found.mtimeNs && recorded.inode == found.id.inode &&
         recorded.device == found.id.device;
}

// The facts to record of a file as examined, with the content hash of its bytes.
DocumentFacts factsOf(const io::FileFacts& file, uint64_t hash) {
  return DocumentFacts{.size = file.size, .mtimeNs = file.mtimeNs, .inode = file.id.inode, .device = file.id.device,
                       .hash = hash};
}

// True when nothing is at `name` any more: the system says that no such file is there.
bool gone(const std::string& name) {
  if (io::examinePath(name, io::Links::Keep)) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// True when `dir` holds a file of a database beside its parms.
bool holdsDatabaseFile(const std::string& dir) {
  return std::ranges::any_of(kDatabaseFiles, [&](const char* file) {
    return std::string_view(file) != PARMSFILE && exists(pathIn(dir, file));
  });
}

// Refused when what the user gave (--parms, --words) differs from the parms `there`.
Status givenAgrees(const Parms& there, const std::optional<Parms>& given, std::optional<WordFormat> words) {
  if (given && (given->PAGESIZE != there.PAGESIZE || given->GF != there.GF))
    return Status::refused(Status::Condition::ParmsGivenDiffer,
                           Status::Facts{.detail = growthFactorText(there.GF), .number = there.PAGESIZE});
  if (words && *words != there.words)
    return Status::refused(Status::Condition::WordsGivenDiffer,
                           Status::Facts{.detail = std::string(wordFormatName(there.words))});
  return Status();
}

// The parms of `dir` as add needs them: those there, or for a new database (no database file in
// `dir`) `given` or the default numbers, with the word format `words` or unicode, created. Parms
// there say the format of their database, letters when they name none, as the console's do;
// but --words for a database not made yet, whose parms name no format, is written into them. A
// database without parms can't be used: nothing tells the page size of its tree. --parms or
// --words for a database that has others is refused.
Status settleParms(Context& ctx, const std::optional<Parms>& given, std::optional<WordFormat> words,
                   const LineWriter& note) {
  const bool fresh = !holdsDatabaseFile(ctx.dir);
  if (exists(pathIn(ctx.dir, PARMSFILE))) {
    Result<Parms> there = readParms(ctx.dir);
    if (!there.ok()) return there.status();
    if (!fresh || there->wordsNamed || !words || *words == there->words) return givenAgrees(*there, given, words);
    if (Status agrees = givenAgrees(*there, given, std::nullopt); !agrees.ok()) return agrees;
    note(format("Recording the word format %s in parms...\n", std::string(wordFormatName(*words)).c_str()));
    return writeParms(ctx.dir, parmsText(there->PAGESIZE, there->GF, *words));
  }
  if (!fresh) return Status::notFound(Status::Condition::ParmsNotFound);
  const WordFormat made = words.value_or(WordFormat::Unicode);
  const std::string text = given ? parmsText(given->PAGESIZE, given->GF, made) : parmsText(256, 1.5, made);
  note(format("Creating parms (%s)...\n", text.substr(0, text.size() - 1).c_str()));
  return writeParms(ctx.dir, text);
}

// Makes the database directory `dir` when nothing stands there, as mkdir does: its parent must
// exist already.
Status makeDirectory(const std::string& dir, const LineWriter& note) {
  if (dir.empty()) return Status();
  if (::mkdir(dir.c_str(), 0777) == 0) {
    note(format("Creating directory %s...\n", dir.c_str()));
    return Status();
  }
  const int error = errno;
  if (error == EEXIST) return Status();
  return Status::systemRefused(Status::Action::Create, "directory " + dir, error);
}

// How many documents were added (or replaced), how many of them came compressed, and how many
// were read in each form other than plain text.
struct Documents {
  int64_t documents = 0;
  int64_t compressed = 0;
  int64_t html = 0;
  int64_t manPages = 0;
  int64_t pdfs = 0;
};

// " (N compressed, N HTML, N manual pages, N PDF)" after a count of documents, naming only what some
// came as; nothing when all were plain text as they stood.
std::string formsOf(const Documents& done) {
  std::string forms;
  const auto add = [&](int64_t count, const std::string& what) {
    if (count) forms += (forms.empty() ? "" : ", ") + what;
  };
  add(done.compressed, format("%lld compressed", static_cast<long long>(done.compressed)));
  add(done.html, format("%lld HTML", static_cast<long long>(done.html)));
  add(done.manPages, counted(done.manPages, "manual page"));
  add(done.pdfs, format("%lld PDF", static_cast<long long>(done.pdfs)));
  return forms.empty() ? "" : " (" + forms + ")";
}

// The forms a --types list names ("text,html,man,pdf"), or none when it names another or none.
std::optional<FormSet> formsNamed(std::string_view list) {
  FormSet forms;
  for (size_t start = 0; start <= list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::optional<DocumentForm> form = formNamed(list.substr(start, comma - start));
    if (!form) return std::nullopt;
    forms.add(*form);
    start = comma + 1;
  }
  return forms;
}

// How much add says on the error stream besides its errors: --quiet nothing, by default the
// progress on a terminal and a line for each file that words were left out of, and --verbose also
// each file skipped as binary or as a PDF without a reader, which are otherwise counted in one
// line each at the end.
enum class Telling { Quiet, Usual, Verbose };

// The run of one add: the inputs inserted one by one, what is said meanwhile on the error stream
// (beside a progress line on a terminal), and what they came to. Each insertion takes its turn at
// the lock (WriterTurns); an input is opened and looked at before, outside it. With --update, each
// input is first compared with the live document recorded under its name (byName_, read again
// whenever the files were opened again).
class Adding {
 public:
  Adding(Context& ctx, bool binary, Telling telling)
      : ctx_(ctx), binary_(binary), telling_(telling), start_(std::chrono::steady_clock::now()) {}

  // From now on the changes take their turns at the lock by `turns` (the database is open).
  void takingTurns(WriterTurns& turns) { turns_ = &turns; }

  // Only files of `forms` are added; the others are skipped for their form.
  void readOnly(FormSet forms) { inserter_.readOnly(forms); }

  // From now on inputs update the documents of their names (the database is open).
  void updating() {
    readNames();
    cwd_ = io::workingDirectory();
  }

  // Says `text` (whole lines) on the error stream, in place of the progress line.
  void say(std::string_view text) {
    if (progress_) progress_->clear();
    std::fwrite(text.data(), 1, text.size(), ctx_.err);
  }

  // Says `text` as say does, unless add is to be quiet: it tells of no error.
  void note(std::string_view text) {
    if (telling_ != Telling::Quiet) say(text);
  }

  // Inserts every input in turn, each read from the file that InputOpener opens for it; the
  // fatal error that ended the run, if one did. A terminal shows the progress from the first.
  Status addAll(const Inputs& inputs) {
    if (telling_ != Telling::Quiet && ::isatty(::fileno(ctx_.err))) progress_.emplace(ctx_.err, "add", "files");
    Progress done{0, static_cast<int64_t>(inputs.files.size()), 0, 0};
    for (const Input& input : inputs.files) done.totalBytes += input.size;
    InputOpener opener(inputs);
    for (const Input& input : inputs.files) {
      std::optional<io::File> file = opener.open(input);
      openError_ = file ? 0 : errno;
      if (Status ended = bringIn(input, std::move(file)); !ended.ok()) return ended;
      turns_->changed();
      ++done.done;
      done.bytes += input.size;
      if (progress_) progress_->update(done);
    }
    return Status();
  }

  // Removes the live documents recorded below each of the directories `dirs` whose files are
  // gone; a name found by this run is still there. Requires updating().
  Status prune(const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
      const std::optional<std::string> below = io::documentName(cwd_, dir);
      if (!below) continue;
      if (Status taken = takeTurn(); !taken.ok()) return taken;
      for (const std::string& name : byName_->namesBelow(*below)) {
        if (seen_.contains(name) || !gone(name)) continue;
        if (Status taken = takeTurn(); !taken.ok()) return taken;
        for (const DocumentRecord& record : std::vector(byName_->named(name))) {
          const Status removed = removeDocument(ctx_.db, record.document);
          if (!removed.ok()) return removed;
          byName_->forget(name, record.document);
          ++removed_;
        }
        turns_->changed();
      }
    }
    return Status();
  }

  // Tells in a line for each reason how many files were skipped for their form, unless each was
  // told: those that look binary, PDF files for want of a reader, manual pages that stand for
  // others, files of forms --types leaves out.
  void tellSkippedForForm() {
    if (telling_ == Telling::Verbose) return;
    if (skippedBinary_)
      note(format("ftindex-tool add: skipped %s that look%s binary (--verbose lists them, --binary adds them)\n",
                  counted(skippedBinary_, "file").c_str(), skippedBinary_ == 1 ? "s" : ""));
    if (skippedPdf_)
      note(format("ftindex-tool add: skipped %lld PDF file%s: no PDF reader (install poppler-utils)\n",
                  static_cast<long long>(skippedPdf_), skippedPdf_ == 1 ? "" : "s"));
    if (skippedLinks_)
      note(format("ftindex-tool add: skipped %s that stand%s for others (--verbose lists them)\n",
                  counted(skippedLinks_, "manual page").c_str(), skippedLinks_ == 1 ? "s" : ""));
    if (skippedByTypes_)
      note(format("ftindex-tool add: skipped %s of forms --types leaves out (--verbose lists them)\n",
                  counted(skippedByTypes_, "file").c_str()));
  }

  // Tells that the directory `dir` could not be listed, for the system's reason `why`: the files
  // below it are left out.
  void cannotRead(const std::string& dir, const std::string& why) {
    say(format("ftindex-tool add: cannot read directory %s: %s\n", dir.c_str(), why.c_str()));
    leftOut_ = true;
  }

  // True when a file was left out for a reason other than its form (one that looks binary): one
  // that can't be opened or read, one insertion refused (TEXTFILE or POSTINGSFILE full, a damaged
  // compressed file, ...), a directory that can't be listed. The collection lacks it.
  bool leftOutAny() const { return leftOut_; }

  // The one line that ends an add.
  std::string summary() const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string added = counted(added_.documents, "document") + formsOf(added_);
    if (byName_)
      return format("added %s, replaced %lld%s, removed %lld, unchanged %lld, skipped %s, indexed %s in %.2f s\n",
                    added.c_str(), static_cast<long long>(replaced_.documents), formsOf(replaced_).c_str(),
                    static_cast<long long>(removed_), static_cast<long long>(unchanged_),
                    counted(skipped_, "file").c_str(), counted(words_, "word").c_str(), seconds);
    return format("added %s, skipped %s, indexed %s in %.2f s\n", added.c_str(), counted(skipped_, "file").c_str(),
                  counted(words_, "word").c_str(), seconds);
  }

 private:
  // Adds or updates `input` from `file`, the input opened. A file whose size its file system does
  // not report is skipped: read by that size, it would be an empty document.
  Status bringIn(const Input& input, std::optional<io::File> file) {
    if (const char* fileSystem = file ? io::sizeNotReportedOn(*file) : nullptr)
      return skip(format("ftindex-tool add: skipped %s: it is on %s, a file system that does not report file sizes\n",
                         input.path.c_str(), fileSystem));
    return byName_ ? update(input, std::move(file)) : add(input, std::move(file));
  }

  // Brings the document of `input`'s name up to date from `file`, the input opened. A file that
  // the system says is the one recorded, unchanged, is left as it is without being read;
  // otherwise it is read once: when its bytes are those recorded only its new facts are, else its
  // document is replaced. A file whose name has no live document is added. The latest document
  // of a name is the one compared; older ones under the same name are left as they are.
  Status update(const Input& input, std::optional<io::File> file) {
    if (Status taken = takeTurn(); !taken.ok()) return taken;
    const std::optional<std::string> name = io::documentName(cwd_, input.path);
    const std::vector<DocumentRecord>& live = name ? byName_->named(*name) : std::vector<DocumentRecord>{};
    if (live.empty()) return add(input, std::move(file));
    seen_.insert(*name);
    const DocumentRecord latest = live.back();
    // The facts compared are those of the open file, so that the file judged unchanged is the one
    // that would have been read.
    const std::optional<io::FileFacts> facts = file ? file->examine() : std::nullopt;
    if (!facts || !facts->regular) return skipUnopened(input);
    if (sameFile(latest.facts, *facts)) {
      ++unchanged_;
      return Status();
    }
    return refresh(input, std::move(*file), *facts, latest);
  }

  // Reads `file`, the input opened and examined as `facts`, once and either records its new
  // facts for `latest`, when its bytes hash as those stored, or replaces `latest` by it.
  Status refresh(const Input& input, io::File file, const io::FileFacts& facts, const DocumentRecord& latest) {
    std::optional<io::File> hashed = file.duplicate();
    if (!hashed) return skipUnopened(input);
    uint64_t hash = 0;
    bool binary = false;
    const Status read = statusOf([&] {
      const DocumentInput bytes = DocumentInput::read(std::move(*hashed), facts.size);
      hash = contentHash(bytes.bytes());
      binary = contentLooksBinary(bytes.bytes(), ctx_.db.wordFormat());
    });
    if (read.code() == Status::Code::IoError) return skip(messages::linesOf(read));
    if (!read.ok()) return read;
    if (hash == latest.facts.hash) {
      DocumentRecord record = latest;
      record.facts = factsOf(facts, hash);
      if (Status updated = updateRecord(ctx_.db, record); !updated.ok()) return updated;
      byName_->forget(record.name, record.document);
      byName_->add(record);
      ++unchanged_;
      return Status();
    }
    if (binary && !binary_) return skipBinary(input);
    const InsertOutcome replaced = replaceDocument(ctx_.db, latest.document, std::move(file), input.path);
    if (!counts(input, replaced, replaced_)) return replaced.status;
    if (replaced.status.ok()) {
      byName_->forget(latest.name, latest.document);
      byName_->add(DocumentRecord{*replaced.document, factsOf(facts, 0), latest.name});
    }
    return Status();
  }

  // Skips a file left out for a reason other than its form, told in `message`.
  Status skip(const std::string& message) {
    say(message);
    ++skipped_;
    leftOut_ = true;
    return Status();
  }

  // Skips an input that could not be opened (openError_ says why), or not as a regular file.
  Status skipUnopened(const Input& input) {
    const char* why = openError_ ? std::strerror(openError_) : "not a regular file";
    return skip(format("ftindex-tool add: cannot open %s: %s\n", input.path.c_str(), why));
  }

  // Skips a file left out for its form, told in `message` with --verbose: a manual page that
  // stands for another, whose own file is indexed where it lies.
  void skipForForm(const std::string& message) {
    ++skipped_;
    if (telling_ == Telling::Verbose) say(message);
  }

  Status skipBinary(const Input& input) {
    ++skipped_;
    ++skippedBinary_;
    if (telling_ == Telling::Verbose)
      say(format("ftindex-tool add: skipped %s: it looks binary (a NUL byte in its first 8 KiB)\n",
                 input.path.c_str()));
    return Status();
  }

  // Counts what inserting `input` came to in `done` (added or replaced) or as skipped, saying
  // what was refused; false when it is a fatal error, which ends the run.
  bool counts(const Input& input, const InsertOutcome& inserted, Documents& done) {
    if (!inserted.refusedWords.empty())
      note("ftindex-tool add: " + messages::wordsLeftOut(input.path, inserted.refusedWords));
    const Status& status = inserted.status;
    const bool unreadable = status.code() == Status::Code::IoError && status.file() == input.path;
    if (status.ok()) {
      ++done.documents;
      if (inserted.compression != Compression::None) ++done.compressed;
      if (inserted.form == DocumentForm::Html) ++done.html;
      if (inserted.form == DocumentForm::ManPage) ++done.manPages;
      if (inserted.form == DocumentForm::Pdf) ++done.pdfs;
      words_ += inserted.words;
    } else if (status.condition() == Status::Condition::NoPdfReader) {
      ++skippedPdf_;
      skipForForm(messages::linesOf(status));
    } else if (status.condition() == Status::Condition::ManPageLink) {
      ++skippedLinks_;
      skipForForm(messages::linesOf(status));
    } else if (status.condition() == Status::Condition::FormNotRead) {
      ++skippedByTypes_;
      skipForForm(messages::linesOf(status));
    } else if (status.code() == Status::Code::Refused || unreadable) {
      skip(messages::linesOf(status));
    } else {
      return false;
    }
    return true;
  }

  // Inserts one input from `file`, the input opened. What insertion refuses, a file that can't
  // be opened or read among it, is skipped with its message; any other error ends the run.
  Status add(const Input& input, std::optional<io::File> file) {
    if (!file) return skipUnopened(input);
    if (!binary_ && looksBinary(*file, ctx_.db.wordFormat())) return skipBinary(input);
    const std::optional<io::FileFacts> facts = file->examine();
    if (Status taken = takeTurn(); !taken.ok()) return taken;
    const InsertOutcome inserted = inserter_.insertDocument(std::move(*file), input.path);
    if (!counts(input, inserted, added_)) return inserted.status;
    if (inserted.status.ok() && byName_) {
      if (const std::optional<std::string> name = io::documentName(cwd_, input.path)) {
        byName_->add(DocumentRecord{*inserted.document, facts ? factsOf(*facts, 0) : DocumentFacts{}, *name});
        seen_.insert(*name);
      }
    }
    return Status();
  }

  // Holds the lock for the change about to be made (WriterTurns::take).
  Status takeTurn() {
    return turns_->take([this] {
      if (byName_) readNames();
    });
  }

  void readNames() { byName_.emplace(ctx_.db.names()); }

  Context& ctx_;
  DocumentInserter inserter_{ctx_.db};  // the inputs, one after another
  WriterTurns* turns_ = nullptr;
  bool binary_;
  Telling telling_;
  std::chrono::steady_clock::time_point start_;
  std::optional<ProgressLine> progress_;
  Documents added_;
  int64_t skipped_ = 0, words_ = 0;
  int64_t skippedBinary_ = 0;  // of skipped_
  int64_t skippedPdf_ = 0;     // of skipped_: PDF files, for want of a reader
  int64_t skippedLinks_ = 0;   // of skipped_: manual pages that stand for others
  int64_t skippedByTypes_ = 0; // of skipped_: files of forms --types leaves out
  bool leftOut_ = false;
  int openError_ = 0;  // why the input being brought in could not be opened (errno), when it could not
  // With --update: the live documents by name, the working directory names are made absolute
  // against, the names of the files found, and what the updates came to besides.
  std::optional<DocumentsByName> byName_;
  std::optional<std::string> cwd_;
  std::unordered_set<std::string> seen_;
  Documents replaced_;
  int64_t removed_ = 0, unchanged_ = 0;
};

// The operands that stand for directories, whose documents --prune looks over.
std::vector<std::string> directoriesOf(const std::vector<std::string>& operands) {
  std::vector<std::string> dirs;
  for (const std::string& operand : operands) {
    std::error_code error;
    if (std::filesystem::is_directory(operand, error)) dirs.push_back(operand);
  }
  return dirs;
}

int runAdd(Context& ctx, const Arguments& args) {
  const std::optional<std::string> typedParms = args.value("parms");
  std::optional<Parms> given;
  if (typedParms) {
    Result<Parms> parsed = parseParms(*typedParms);
    if (!parsed.ok() || parsed->wordsNamed)
      return usageError(ctx, addCommand(),
                        format("--parms needs a page size from %d to %d and a growth factor from 1.5 to %s, as \"%s\", "
                               "not '%s'",
                               kMinPageSize, kMaxPageSize, growthFactorText(kMaxGrowthFactor).c_str(), kDefaultParms,
                               typedParms->c_str()));
    given = *parsed;
  }
  std::optional<WordFormat> words;
  if (const std::optional<std::string> named = args.value("words")) {
    words = wordFormatNamed(*named);
    if (!words) return usageError(ctx, addCommand(), format("--words needs letters or unicode, not '%s'", named->c_str()));
  }
  const bool update = args.has("update");
  if (args.has("prune") && !update) return usageError(ctx, addCommand(), "--prune goes with --update");
  if (args.has("quiet") && args.has("verbose"))
    return usageError(ctx, addCommand(), "--quiet and --verbose exclude each other");
  const Telling telling = args.has("quiet") ? Telling::Quiet : args.has("verbose") ? Telling::Verbose : Telling::Usual;
  Adding adding(ctx, args.has("binary"), telling);
  if (const std::optional<std::string> types = args.value("types")) {
    const std::optional<FormSet> forms = formsNamed(*types);
    if (!forms)
      return usageError(ctx, addCommand(),
                        format("--types needs a list of text, html, man and pdf, not '%s'", types->c_str()));
    adding.readOnly(*forms);
  }
  const LineWriter note = [&](std::string_view line) { adding.note(line); };
  const NoticeCallback opening = [&](const Notice& notice) { adding.note(messages::lineOf(notice)); };
  const NoticeCallback repaired = [&](const Notice& notice) {
    adding.say(databaseLine(ctx, messages::lineOf(notice)));
  };
  Status opened = makeDirectory(ctx.dir, note);
  if (opened.ok()) opened = lockDatabase(ctx.db, ctx.dir, io::DirectoryLock::Kind::Exclusive);
  if (opened.ok()) opened = settleParms(ctx, given, words, note);
  if (opened.ok()) opened = setparms(ctx.db, ctx.dir);
  if (opened.ok()) opened = dbopen(ctx.db, ctx.dir, opening, repaired, Unwritable::Refuse);
  if (opened.ok() && !ctx.db.names().writable())
    opened = Status::refused(Status::Condition::AdditionsUnrecordable).because(ctx.db.names().whyNotWritable());
  if (!opened.ok()) return unusable(ctx, opened);
  // What opening the files again repairs is told as the opening's lines are.
  WriterTurns turns(ctx.db, ctx.dir, opening);
  adding.takingTurns(turns);
  if (update) adding.updating();
  turns.letGo();

  const Inputs inputs = collectInputs(
      args.operands, Excludes(args.values("exclude")),
      [&](const std::string& dir, const std::string& why) { adding.cannotRead(dir, why); });
  Status ended = adding.addAll(inputs);
  if (ended.ok() && args.has("prune")) ended = adding.prune(directoriesOf(args.operands));
  adding.tellSkippedForForm();
  std::fputs(adding.summary().c_str(), ctx.out);
  // DOCWORDS is written under the lock, which a run that another program kept it from lets be.
  if (ended.code() != Status::Code::InUse) {
    const Status taken = turns.take();
    if (taken.ok()) refreshSearchIndex(ctx);
    else reportSearchIndex(ctx, taken);
  }
  if (!ended.ok()) return unusable(ctx, ended);
  return adding.leftOutAny() ? kLeftOut : kSuccess;
}

}  // namespace

const Command& addCommand() {
  static const Command command{
      "add", "insert files, and every file below directories, as documents",
      "Usage: ftindex-tool [-C DIR] add [--binary] [--parms \"N GF\"] [--update [--prune]]\n"
      "                                 [--quiet | --verbose] [--exclude GLOB]... PATH...\n"
      "\n"
      "Inserts each PATH as a document, as the console's i inserts a file, in the order\n"
      "given. A PATH that is a directory stands for every regular file below it, taken in\n"
      "the byte order of their whole paths (as 'find PATH -type f | LC_ALL=C sort' lists\n"
      "them). Symbolic links found below it are never followed, not even one that another\n"
      "process swaps in for a directory or a file while add runs: a file read is one that\n"
      "stood at its path below PATH, and one that no longer does is skipped. A relative\n"
      "PATH is taken from the working directory, not from DIR. The three database files\n"
      "come out byte for byte as the console leaves them after inserting the same files in\n"
      "the same order, and each document's name goes to DOCNAMES as the console records\n"
      "it.\n"
      "\n"
      "What the console's i refuses is skipped with its message on standard error, and so\n"
      "is a file whose size reads 0 on a file system that does not report sizes (/proc,\n"
      "/sys), with a line that says so; a file that can't be opened is named with the\n"
      "system's reason. A file compressed with gzip, bzip2, xz, lzma or zstd, as its first\n"
      "bytes say whatever its name, is indexed as its content, under the file's name; one\n"
      "that expands past 100 times its size or 256 MiB, or is damaged, is refused with its\n"
      "reason. Whatever it came compressed in, an HTML or XHTML page is indexed as the text\n"
      "a reader sees of it and a manual page (troff, man or mdoc macros) as the text man\n"
      "shows, each with its title (the page's <title>, its NAME line), which query shows; a\n"
      "manual page that only stands for another (.so) is skipped. A PDF is indexed as the\n"
      "text pdftotext (Debian's poppler-utils) reads of it; without pdftotext on PATH it is\n"
      "skipped and counted in one line at the end, and one pdftotext can't read is refused.\n"
      "A file that looks binary,\n"
      "one whose content has a NUL byte in its first\n"
      "8 KiB, is skipped too, and counted in one line at the end (--verbose lists each).\n"
      "The words too long to be a key are told in one line after their file's name.\n"
      "--exclude GLOB leaves out what GLOB matches below each directory PATH (a directory\n"
      "with everything below it): a GLOB without '/' matches the last component of a path,\n"
      "one with '/' the path below PATH; '*' is any run of characters but '/', '**' any\n"
      "run, '?' one character but '/', '[...]' a class, as rsync reads them. A DIR that\n"
      "does not exist is made, in a directory that does. A database without parms and\n"
      "without files is created, with parms \"256 1.5\" unless --parms says otherwise; the\n"
      "lines that announce its files go to standard error. On a terminal, standard error\n"
      "shows the progress: files and bytes done, the rate, and the time left after 3 s or\n"
      "5% of the bytes. Standard output gets one line at the end: the documents added (and\n"
      "how many were compressed, HTML, manual pages or PDF, \"added 5 documents (2 compressed,\n"
      "1 HTML, 2 manual pages)\"), the files\n"
      "skipped, the words indexed and the time.\n"
      "\n"
      "With --update, a file whose name (its path made absolute) has a live document is\n"
      "compared with the latest one: when its size, modification time, inode and device are\n"
      "those recorded it is not read; otherwise it is read, and when its bytes are those\n"
      "stored only its new facts are recorded (both count as unchanged), else its document\n"
      "is replaced, removed and inserted again as one unit. A file whose name has no live\n"
      "document is added. With --prune too, the live documents recorded below each PATH\n"
      "that is a directory whose files are gone are removed (see remove). The line at the\n"
      "end then reads: \"added A documents, replaced R, removed D, unchanged U, skipped S\n"
      "files, indexed W words in T s\".\n"
      "\n"
      "Options:\n"
      "  --binary          insert files that look binary too\n"
      "  --types LIST      add only files of these forms, a comma-separated list of text,\n"
      "                    html, man and pdf (compressed or not); the others are skipped\n"
      "  --parms \"N GF\"    the page size and growth factor of a new database; refused for\n"
      "                    a database whose parms say otherwise\n"
      "  --words FORMAT    what a word is in a new database: unicode (the default), a run of\n"
      "                    letters, marks and digits of any script, case and accents aside;\n"
      "                    or letters, a run of A-Z and a-z as the console's databases have\n"
      "                    it; refused for a database of the other format\n"
      "  --update          bring the documents of the files up to date, as above\n"
      "  --prune           with --update: remove the documents of files gone below the\n"
      "                    directories given\n"
      "  --exclude GLOB    leave out what GLOB matches below each directory; may be repeated\n"
      "  -q, --quiet       only errors on standard error: no progress, no lines of new files,\n"
      "                    of words left out or of binary files skipped\n"
      "  -v, --verbose     a line for each file skipped as binary or as a PDF without reader\n"
      "\n"
      "Exit status: 0 when every file was added or skipped as binary or for its form, 1 when\n"
      "a file was left out for another reason (it can't be opened or read, insertion refused\n"
      "it, a directory can't be listed; the files after it are still added), 2 on a\n"
      "usage error, a database that can't be used, or a condition that ended the insertions (a\n"
      "damaged file, a full disk); the documents added before it stay.\n",
      {{"binary"},
       {"parms", 0, "a page size and a growth factor, as \"256 1.5\""},
       {"types", 0, "a list of forms"},
       {"words", 0, "letters or unicode"},
       {"update"},
       {"prune"},
       {"exclude", 0, "a pattern"},
       {"quiet", 'q'},
       {"verbose", 'v'}},
      {1, SIZE_MAX, "expected at least one PATH"},
      Opens::Nothing,
      runAdd};
  return command;
}

}  // namespace ftindex::tool
