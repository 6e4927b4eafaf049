// ftindex-tool remove NAME... | --offset N...: documents taken out of the index, each as one
// transaction.
#include <cerrno>
#include <cstdlib>

#include "command.h"
#include "db/remove.h"
#include "documentsbyname.h"
#include "progress.h"
#include "util/path.h"
#include "writerturns.h"

namespace ftindex::tool {
namespace {

// The run of one remove: the documents removed one by one, by offset or by name, and how many.
// Each operand takes its turn at the lock (WriterTurns); the documents by name are read again
// whenever the files were opened again.
class Removing {
 public:
  Removing(Context& ctx, WriterTurns& turns) : ctx_(ctx), turns_(turns), byName_(ctx.db.names()) {}

  // Removes the document at `document`, or by the name of `path`, as remove() or removeNamed()
  // do, in a turn at the lock; the refusal of the lock ends the run.
  Status removeOperand(const std::optional<TEXTPTR>& document, const std::string& path, bool& found) {
    found = false;
    if (Status taken = turns_.take([this] { byName_ = DocumentsByName(ctx_.db.names()); }); !taken.ok()) return taken;
    const Status ended = document ? remove(*document, found) : removeNamed(path, found);
    turns_.changed();
    return ended;
  }

  int64_t removed() const { return removed_; }

 private:
  // Removes the document at `document`; `removed` false, after a line on the error stream, when
  // it is refused. What is not a refusal (damage, a failed write) ends the run: it is returned.
  Status remove(TEXTPTR document, bool& removed) {
    const Status status = removeDocument(ctx_.db, document);
    removed = status.ok();
    if (status.ok()) ++removed_;
    else if (status.code() == Status::Code::Refused) say(messages::linesOf(status));
    return status.code() == Status::Code::Refused ? Status() : status;
  }

  // Removes every live document recorded under the name of `path`; `matched` false, after a line,
  // when there is none or one was refused.
  Status removeNamed(const std::string& path, bool& matched) {
    const std::optional<std::string> name = io::documentName(cwd_, path);
    const std::vector<DocumentRecord> documents = name ? byName_.named(*name) : std::vector<DocumentRecord>{};
    matched = !documents.empty();
    if (!matched) say(format("no document is named %s\n", path.c_str()));
    for (const DocumentRecord& record : documents) {
      bool removed = false;
      if (Status ended = remove(record.document, removed); !ended.ok()) return ended;
      if (removed) byName_.forget(record.name, record.document);
      matched = matched && removed;
    }
    return Status();
  }

  void say(const std::string& message) { std::fprintf(ctx_.err, "ftindex-tool remove: %s", message.c_str()); }

  Context& ctx_;
  WriterTurns& turns_;
  DocumentsByName byName_;
  const std::optional<std::string> cwd_ = io::workingDirectory();
  int64_t removed_ = 0;
};

// The offset `text` gives, when it is one a document of TEXTFILE can have.
std::optional<TEXTPTR> offsetOf(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<TEXTPTR>(value);
}

int runRemove(Context& ctx, const Arguments& args) {
  const bool byOffset = args.has("offset");
  std::vector<TEXTPTR> offsets;
  for (const std::string& operand : args.operands) {
    if (!byOffset) break;
    const std::optional<TEXTPTR> offset = offsetOf(operand);
    if (!offset) return usageError(ctx, removeCommand(), "--offset needs offsets in TEXTFILE, not '" + operand + "'");
    offsets.push_back(*offset);
  }
  const NoticeCallback said = [&](const Notice& notice) { std::fputs(messages::lineOf(notice).c_str(), ctx.err); };
  Status opened = lockDatabase(ctx.db, ctx.dir, io::DirectoryLock::Kind::Exclusive);
  if (opened.ok()) opened = setparms(ctx.db, ctx.dir);
  if (opened.ok()) opened = dbopen(ctx.db, ctx.dir, said, notesTo(ctx), Unwritable::Refuse);
  if (opened.ok() && !ctx.db.names().writable())
    opened = Status::refused(Status::Condition::RemovalsUnrecordable).because(ctx.db.names().whyNotWritable());
  if (!opened.ok()) return unusable(ctx, opened);

  WriterTurns turns(ctx.db, ctx.dir, said);
  Removing removing(ctx, turns);
  bool allFound = true;
  Status ended;
  for (size_t k = 0; ended.ok() && k < args.operands.size(); ++k) {
    bool found = false;
    ended = removing.removeOperand(byOffset ? std::optional(offsets[k]) : std::nullopt, args.operands[k], found);
    allFound = allFound && found;
  }
  std::fprintf(ctx.out, "removed %s\n", counted(removing.removed(), "document").c_str());
  if (!ended.ok()) return unusable(ctx, ended);
  return allFound ? kSuccess : kProblemsFound;
}

}  // namespace

const Command& removeCommand() {
  static const Command command{
      "remove", "take documents out of the index, by name or by offset",
      "Usage: ftindex-tool [-C DIR] remove NAME...\n"
      "       ftindex-tool [-C DIR] remove --offset N...\n"
      "\n"
      "Removes every document recorded in DOCNAMES under each NAME: the name add and the\n"
      "console's i record, the absolute path the file was inserted from. A relative NAME is\n"
      "made absolute against the working directory, as add makes it (not against DIR), and\n"
      "'..' and symbolic links in it are kept as they are. With --offset, each operand is the\n"
      "offset in TEXTFILE of a document to remove, as query lists it.\n"
      "\n"
      "Each document is removed as one unit: its words leave the tree and the posting lists\n"
      "and DOCNAMES marks it removed, all of it or, after a failure or a kill, nothing (the\n"
      "next program that changes the database undoes an interrupted removal). Its text stays\n"
      "in TEXTFILE, where no offset moves; queries, check and rebuild pass over it from then\n"
      "on. A name that names no document, and an offset where no document starts or one that\n"
      "is removed already, is said on standard error and the others are still removed.\n"
      "Standard output gets one line: \"removed N documents\".\n"
      "\n"
      "Options:\n"
      "  --offset          the operands are offsets in TEXTFILE, not names\n"
      "\n"
      "Exit status: 0 when every operand named a document and each was removed, 1 when one\n"
      "named none or was refused, 2 on a usage error, a database that can't be used (DOCNAMES\n"
      "that can't be written among it) or a condition that ended the removals (a damaged\n"
      "file, a full disk); the documents removed before it stay removed.\n",
      {{"offset"}},
      {1, SIZE_MAX, "expected at least one NAME, or an offset after --offset"},
      Opens::Nothing,
      runRemove};
  return command;
}

}  // namespace ftindex::tool
