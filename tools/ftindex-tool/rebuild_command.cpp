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

int runRebuild(Context& ctx, const Arguments& args) {
  std::optional<ProgressLine> line;
  std::function<void(const RebuildProgress&)> progress;
  if (::isatty(::fileno(ctx.err))) {
    line.emplace(ctx.err, "rebuild", "documents");
    progress = [&](const RebuildProgress& p) { line->update({p.documents, p.totalDocuments, p.bytes, p.totalBytes}); };
  }
  if (Status locked = lockDatabase(ctx.db, ctx.dir, io::DirectoryLock::Kind::Exclusive); !locked.ok())
    return unusable(ctx, locked);
  const io::Directory& at = ctx.db.lock.directory();
  // What a killed writer left half done is completed or undone first: the rebuild reads TEXTFILE
  // and DOCNAMES. A journal that can't be trusted is left unapplied: the index is made anew from
  // TEXTFILE as it is, and the journal goes once the new files are in place.
  if (Status finished = finishInterruptedRebuild(ctx.db, notesTo(ctx)); !finished.ok()) return unusable(ctx, finished);
  const Status undone = undoInterruptedChange(at, ctx.db.PAGESIZE, notesTo(ctx));
  const bool journalDamaged = undone.code() == Status::Code::Corrupted;
  if (!undone.ok() && !journalDamaged) return unusable(ctx, undone);
  if (journalDamaged)
    std::fprintf(ctx.err, "ftindex-tool rebuild: %s", undone.message().substr(std::strlen("ftindex: ")).c_str());
  // What DOCWORDS says of the documents a compaction keeps still holds, under their new offsets.
  const bool compact = args.has("compact");
  const NameStore names = openNamesToRead(at);
  const Result<DocWords> words = compact ? loadDocWords(at) : Result<DocWords>(DocWords());
  const Result<RebuildProgress> done = rebuildIndex(
      ctx.db, [&](const Status& refused) { std::fputs(refused.message().c_str(), ctx.err); }, progress, compact);
  if (!done.ok()) return unusable(ctx, done.status());
  if (journalDamaged) at.removeEntry(JOURNALFILE);
  if (compact && words.ok())
    reportSearchIndex(ctx, saveDocWordsAfterCompaction(at, *words, [&](TEXTPTR d) { return names.isRemoved(d); }));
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
      "Usage: ftindex-tool [-C DIR] rebuild [--compact]\n"
      "\n"
      "Indexes every document of TEXTFILE again into new, empty files beside the old ones,\n"
      "POSTINGSFILE.rebuild and B-TREE_FILE.rebuild, with the page size and growth factor of\n"
      "parms, then renames them over POSTINGSFILE and B-TREE_FILE. Only parms and TEXTFILE\n"
      "need to exist, so this restores a damaged or lost index; TEXTFILE is only read.\n"
      "\n"
      "Until the renames the old index stays as it was: an interrupted rebuild leaves it\n"
      "usable. If a crash falls between the renames, readers refuse the database until the\n"
      "next writer completes them. The database's lock keeps the console out meanwhile.\n"
      "\n"
      "Bytes before the first TAG (0x16) of TEXTFILE, such as a damaged first byte, belong\n"
      "to no document: they are skipped and reported on standard error (\"skipped N bytes\n"
      "before the first document\"), and the documents after them are indexed; TEXTFILE is\n"
      "left as it is, so no document moves, and check goes on naming the skipped bytes. A\n"
      "TEXTFILE without a TAG gives an empty index. The summary line counts the documents.\n"
      "\n"
      "DOCNAMES is left as it is: the documents keep their names, since their offsets in\n"
      "TEXTFILE do not change. Documents it marks removed are not indexed again. The page\n"
      "size and growth factor are those of parms now, so a rebuild is also how they are\n"
      "changed (see ftindex-tool(1)).\n"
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
      {{"compact"}}, {}, Opens::Parms, runRebuild};
  return command;
}

}  // namespace ftindex::tool
