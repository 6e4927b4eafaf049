// ftindex-tool rebuild: a fresh index from TEXTFILE alone.
#include <unistd.h>

#include <cstring>
#include <optional>

#include "command.h"
#include "db/namestore.h"
#include "search/docwords.h"
#include "db/rebuild.h"
#include "progress.h"

namespace ftindex::tool {
namespace {

// What --salvage could not read of DOCNAMES, in one line: the removals recorded there are lost,
// so the documents they removed are indexed again.
void reportSalvage(const Context& ctx, const RebuildProgress& done) {
  if (!done.namesUnreadable.ok())
    std::fprintf(ctx.err, "ftindex-tool rebuild: %s %s: every document it marks removed is indexed again\n",
                 DOCNAMESFILE, messages::reasonOf(done.namesUnreadable).c_str());
  if (done.namesUnread.empty()) return;
  int64_t bytes = 0;
  for (const UnreadBytes& unread : done.namesUnread) bytes += unread.length;
  std::fprintf(ctx.err,
               "ftindex-tool rebuild: %s could not be read as records in %s (%s, the first at offset %lld): "
               "documents removed by a record there are indexed again\n",
               DOCNAMESFILE, counted(bytes, "byte").c_str(),
               counted(static_cast<int64_t>(done.namesUnread.size()), "place").c_str(),
               static_cast<long long>(done.namesUnread.front().offset));
}

// The words indexing refuses, gathered by document and told in one line for each (with the
// document's name in DOCNAMES, read before the rebuild, or its offset).
class WordsLeftOut {
 public:
  WordsLeftOut(const Context& ctx, const NameStore& names) : ctx_(ctx), names_(names) {}

  // From now on the words refused are those of the document at `document`.
  void startDocument(TEXTPTR document) {
    tell();
    document_ = document;
  }
  void refused(const Status& word) { words_.push_back(word); }

  // Tells of the words refused of the document being indexed, if any.
  void tell() {
    if (words_.empty()) return;
    // The names are read at the first document that needs one; names that can't be read leave
    // the offset to name the document.
    if (!byDocument_) statusOf([&] { byDocument_.emplace(names_); });
    const std::optional<std::string_view> name = byDocument_ ? byDocument_->nameOf(document_) : std::nullopt;
    const std::string named =
        name ? std::string(*name) : format("the document at offset %lld", static_cast<long long>(document_));
    std::fprintf(ctx_.err, "ftindex-tool rebuild: %s", messages::wordsLeftOut(named, words_).c_str());
    words_.clear();
  }

 private:
  const Context& ctx_;
  const NameStore& names_;
  std::optional<DocumentNames> byDocument_;
  TEXTPTR document_ = 0;
  std::vector<Status> words_;
};

int runRebuild(Context& ctx, const Arguments& args) {
  std::optional<ProgressLine> line;
  if (::isatty(::fileno(ctx.err))) line.emplace(ctx.err, "rebuild", "documents");
  if (Status locked = lockDatabase(ctx.db, ctx.dir, io::DirectoryLock::Kind::Exclusive); !locked.ok())
    return unusable(ctx, locked);
  const io::Directory& at = ctx.db.lock().directory();
  // What a killed writer left half done is completed or undone first: the rebuild reads TEXTFILE
  // and DOCNAMES. A journal that can't be trusted is left unapplied: the index is made anew from
  // TEXTFILE as it is, and the journal goes once the new files are in place.
  if (Status finished = finishInterruptedRebuild(ctx.db, notesTo(ctx)); !finished.ok()) return unusable(ctx, finished);
  const Status undone = undoInterruptedChange(at, ctx.db.PAGESIZE(), notesTo(ctx));
  const bool journalDamaged = undone.code() == Status::Code::Corrupted;
  if (!undone.ok() && !journalDamaged) return unusable(ctx, undone);
  if (journalDamaged)
    std::fprintf(ctx.err, "ftindex-tool rebuild: %s", messages::linesOf(undone).substr(std::strlen("ftindex: ")).c_str());
  // What DOCWORDS says of the documents a compaction keeps still holds, under their new offsets.
  const bool compact = args.has("compact");
  const NameStore names = openNamesToRead(at);
  const Result<DocWords> words = compact ? loadDocWords(at, ctx.db.wordFormat()) : Result<DocWords>(DocWords());
  WordsLeftOut leftOut(ctx, names);
  // Told before each document (and at the end): it starts where the skipped bytes and the
  // documents before it end, in TEXTFILE as it was.
  const auto progress = [&](const RebuildProgress& p) {
    leftOut.startDocument(static_cast<TEXTPTR>(p.skipped + p.bytes));
    if (line) line->update({p.documents, p.totalDocuments, p.bytes, p.totalBytes});
  };
  const Result<RebuildProgress> done =
      rebuildIndex(ctx.db, [&](const Status& refused) { leftOut.refused(refused); }, progress,
                   {.compact = compact, .salvage = args.has("salvage")});
  leftOut.tell();
  if (!done.ok()) return unusable(ctx, done.status());
  reportSalvage(ctx, *done);
  if (journalDamaged) at.removeEntry(JOURNALFILE);
  if (compact && words.ok())
    reportSearchIndex(ctx, saveDocWordsAfterCompaction(at, ctx.db.wordFormat(), *words, [&](TEXTPTR d) { return names.isRemoved(d); }));
  else
    refreshSearchIndex(ctx);
  const std::string skipped = counted(done->skipped, "byte");
  if (done->skipped > 0 && done->totalDocuments > 0)
    std::fprintf(ctx.err, "ftindex-tool rebuild: skipped %s before the first document of %s\n", skipped.c_str(),
                 TEXTFILE);
  if (done->skipped > 0 && done->totalDocuments == 0)
    std::fprintf(ctx.err, "ftindex-tool rebuild: skipped %s: %s holds no TAG, so no document\n", skipped.c_str(),
                 TEXTFILE);
  std::fprintf(ctx.out, "rebuilt the index of %lld documents (%lld bytes of %s)\n",
               static_cast<long long>(done->documents), static_cast<long long>(done->bytes), TEXTFILE);
  return kSuccess;
}

}  // namespace

const Command& rebuildCommand() {
  static const Command command{
      "rebuild", "build a fresh index from TEXTFILE alone",
      "Usage: ftindex-tool [-C DIR] rebuild [--compact] [--salvage]\n"
      "\n"
      "Indexes every document of TEXTFILE again into new, empty files beside the old ones,\n"
      "POSTINGSFILE.rebuild and B-TREE_FILE.rebuild, with the page size and growth factor of\n"
      "parms, then renames them over POSTINGSFILE and B-TREE_FILE. Only parms and TEXTFILE\n"
      "need to exist, so this restores a damaged or lost index; TEXTFILE is only read. An\n"
      "interrupted change whose journal is damaged is left as TEXTFILE holds it, and the\n"
      "journal is removed.\n"
      "\n"
      "Until the new files are whole and synced and their renames recorded (RENAMES), the\n"
      "old index stays as it was: an interrupted rebuild leaves it usable, and the next\n"
      "writer removes what it left. Once they are recorded, readers refuse the database\n"
      "until the next writer completes the renames. The database's lock keeps the console\n"
      "out meanwhile.\n"
      "\n"
      "Bytes before the first TAG (0x16) of TEXTFILE, such as a damaged first byte, belong\n"
      "to no document: they are skipped and reported on standard error (\"skipped N bytes\n"
      "before the first document\"), and the documents after them are indexed; TEXTFILE is\n"
      "left as it is, so no document moves, and check goes on naming the skipped bytes. A\n"
      "TEXTFILE without a TAG gives an empty index. The summary line counts the documents.\n"
      "\n"
      "DOCNAMES is left as it is: the documents keep their names, since their offsets in\n"
      "TEXTFILE do not change. Documents it marks removed are not indexed again, so a\n"
      "DOCNAMES that check finds damaged (or can't read) is refused: its removals could not\n"
      "be read. With --salvage its records are read past the damage instead, and standard\n"
      "error says how many bytes could not be read: documents removed by a record there\n"
      "are indexed again. The page size and growth factor are those of parms now, so a\n"
      "rebuild is also how they are changed (see ftindex-tool(1)).\n"
      "\n"
      "With --compact, TEXTFILE and DOCNAMES are written again too, without the removed\n"
      "documents and any bytes before the first document: the documents after them move\n"
      "to new offsets, and their records with them. All four files are renamed into place,\n"
      "the tree last; a writer that finds the renames interrupted completes them.\n"
      "\n"
      "Progress (documents and bytes done out of the total, the rate and the time left) is\n"
      "shown on standard error when it is a terminal. For a collection whose documents hold\n"
      "no TAG byte (0x16), the files are byte-identical to those the console built by\n"
      "inserting the same documents in order.\n",
      {{"compact"}, {"salvage"}}, {}, Opens::Parms, runRebuild};
  return command;
}

}  // namespace ftindex::tool
