// ftindex-tool add [--binary] [--parms "N GF"] PATH...: files and the files below directories
// inserted as documents, each as the console's i inserts it.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "command.h"
#include "db/commands.h"
#include "db/parms.h"
#include "inputs.h"
#include "progress.h"
#include "util/file.h"

namespace ftindex::tool {
namespace {

// The parms of a database that add creates, unless --parms gives others.
constexpr const char* kDefaultParms = "256 1.5";

// A file that holds a NUL byte in its first 8 KiB is taken for binary, as grep takes it.
constexpr size_t kBinaryProbe = 8 * 1024;

bool looksBinary(const std::string& path) {
  std::optional<io::File> file = io::File::open(path, io::File::Mode::ReadOnly);
  std::optional<io::FileFacts> facts = file ? file->examine() : std::nullopt;
  if (!facts || !facts->regular) return false;  // what insertion refuses, it refuses itself
  std::string head(kBinaryProbe, '\0');
  const Status read = statusOf([&] { head.resize(file->readAt(0, head.data(), head.size())); });
  return read.ok() && head.find('\0') != std::string::npos;
}

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The parms of `dir` as add needs them: those there, or for a new database (no database file in
// `dir`) `given` or the default ones, created. A database without parms can't be used: nothing
// tells the page size of its tree. --parms for a database that has others is refused.
Status settleParms(Context& ctx, const std::optional<std::string>& given, const Said& said) {
  if (exists(pathIn(ctx.dir, PARMSFILE))) {
    Result<Parms> there = readParms(ctx.dir);
    if (!there.ok()) return there.status();
    if (!given) return Status();
    const Result<Parms> wanted = parseParms(*given);
    if (wanted->PAGESIZE == there->PAGESIZE && wanted->GF == there->GF) return Status();
    return Status::refused(
        format("add: the database has parms %d %g already: --parms is for a new one\n", there->PAGESIZE, there->GF));
  }
  for (const char* file : kDatabaseFiles)
    if (exists(pathIn(ctx.dir, file))) return Status::notFound("file parms not found\n");
  const std::string text = given.value_or(kDefaultParms);
  said(format("Creating parms (%s)...\n", text.c_str()));
  return writeParms(ctx.dir, text + "\n");
}

// The run of one add: the inputs inserted one by one, what is said meanwhile on the error stream
// (beside a progress line on a terminal), and what they came to.
class Adding {
 public:
  Adding(Context& ctx, bool binary) : ctx_(ctx), binary_(binary), start_(std::chrono::steady_clock::now()) {
    if (::isatty(::fileno(ctx.err))) progress_.emplace(ctx.err, "add", "files");
  }

  // Says `text` (whole lines) on the error stream, in place of the progress line.
  void say(std::string_view text) {
    if (progress_) progress_->clear();
    std::fwrite(text.data(), 1, text.size(), ctx_.err);
  }

  // Inserts every input in turn; the condition that ended the run, if one did.
  Status addAll(const std::vector<Input>& inputs) {
    Progress done{0, static_cast<int64_t>(inputs.size()), 0, 0};
    for (const Input& input : inputs) done.totalBytes += input.size;
    for (const Input& input : inputs) {
      if (Status ended = add(input); !ended.ok()) return ended;
      ++done.done;
      done.bytes += input.size;
      if (progress_) progress_->update(done);
    }
    return Status();
  }

  // The one line that ends an add.
  std::string summary() const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return format("added %s, skipped %s, indexed %s in %.2f s\n", counted(added_, "document").c_str(),
                  counted(skipped_, "file").c_str(), counted(words_, "word").c_str(), seconds);
  }

 private:
  // Inserts one input. What insertion refuses, a file that can't be read among it, is skipped
  // with its message; any other condition ends the run.
  Status add(const Input& input) {
    if (!binary_ && looksBinary(input.path)) {
      say(format("ftindex-tool add: skipped %s: it looks binary (a NUL byte in its first 8 KiB)\n",
                 input.path.c_str()));
      ++skipped_;
      return Status();
    }
    const InsertOutcome inserted = insertDocument(ctx_.db, input.path);
    for (const Status& refused : inserted.refusedWords) say(refused.message());
    const Status& status = inserted.status;
    const bool unreadable = status.code() == Status::Code::IoError && status.file() == input.path;
    if (status.ok()) {
      ++added_;
      words_ += inserted.words;
    } else if (status.code() == Status::Code::Refused || unreadable) {
      say(status.message());
      ++skipped_;
    } else {
      return status;
    }
    return Status();
  }

  Context& ctx_;
  bool binary_;
  std::chrono::steady_clock::time_point start_;
  std::optional<ProgressLine> progress_;
  int64_t added_ = 0, skipped_ = 0, words_ = 0;
};

int runAdd(Context& ctx, const Arguments& args) {
  const std::optional<std::string> given = args.value("parms");
  if (given && !parseParms(*given).ok())
    return usageError(ctx, addCommand(), "--parms needs a page size and a growth factor of at least 1.5, as \"" +
                                             std::string(kDefaultParms) + "\", not '" + *given + "'");
  Adding adding(ctx, args.has("binary"));
  const Said said = [&](std::string_view line) { adding.say(line); };
  Status opened = lockDatabase(ctx.db, ctx.dir, io::DirectoryLock::Kind::Exclusive);
  if (opened.ok()) opened = settleParms(ctx, given, said);
  if (opened.ok()) opened = setparms(ctx.db, ctx.dir);
  if (opened.ok()) opened = dbopen(ctx.db, ctx.dir, said, said);
  if (!opened.ok()) return unusable(ctx, opened);
  if (!ctx.db.names.writable()) adding.say("ftindex-tool add: DOCNAMES can't be written: the documents go unnamed\n");

  const std::vector<Input> inputs = collectInputs(args.operands, [&](const std::string& dir, const std::string& why) {
    adding.say(format("ftindex-tool add: cannot read directory %s: %s\n", dir.c_str(), why.c_str()));
  });
  const Status ended = adding.addAll(inputs);
  std::fputs(adding.summary().c_str(), ctx.out);
  return ended.ok() ? kSuccess : unusable(ctx, ended);
}

}  // namespace

const Command& addCommand() {
  static const Command command{
      "add", "insert files, and every file below directories, as documents",
      "Usage: ftindex-tool [-C DIR] add [--binary] [--parms \"N GF\"] PATH...\n"
      "\n"
      "Inserts each PATH as a document, as the console's i inserts a file, in the order\n"
      "given. A PATH that is a directory stands for every regular file below it, taken in\n"
      "the byte order of their whole paths (as 'find PATH -type f | LC_ALL=C sort' lists\n"
      "them); symbolic links below it are not followed. A relative PATH is taken from the\n"
      "working directory, not from DIR. The three database files come out byte for byte as\n"
      "the console leaves them after inserting the same files in the same order, and each\n"
      "document's name goes to DOCNAMES as the console records it.\n"
      "\n"
      "What the console's i refuses is skipped with its message on standard error, and so\n"
      "is a file that looks binary: one with a NUL byte in its first 8 KiB. Words too long\n"
      "to be keys are reported there too. A database without parms and without files is\n"
      "created, with parms \"256 1.5\" unless --parms says otherwise; the lines that announce\n"
      "its files go to standard error. On a terminal, standard error shows the progress:\n"
      "files and bytes done, the rate and the time left. Standard output gets one line at\n"
      "the end: the documents added, the files skipped, the words indexed and the time.\n"
      "\n"
      "Options:\n"
      "  --binary          insert files that look binary too\n"
      "  --parms \"N GF\"    the page size and growth factor of a new database; refused for\n"
      "                    a database whose parms say otherwise\n"
      "\n"
      "Exit status: 0 when every file was added or skipped, 2 on a usage error, a database\n"
      "that can't be used, or a condition that ended the insertions (a damaged file, a full\n"
      "disk); the documents added before it stay.\n",
      {{"binary"}, {"parms", 0, "a page size and a growth factor, as \"256 1.5\""}},
      {1, SIZE_MAX, "expected at least one PATH"},
      Opens::Nothing,
      runAdd};
  return command;
}

}  // namespace ftindex::tool
