// DOCWORDS: what a ranked search needs to know of each document that the tree can't tell it.
//
// The tree knows keys, and in the letters format a key stands for every word that shares its first
// eight or so letters; it holds no counts, and no common words. DOCWORDS holds, for every document
// of TEXTFILE, its length in words and each distinct word it holds (as a search compares it:
// lower-cased, or in the unicode format folded; common words included, for prefixes and phrases)
// with the number of times it occurs. So a search can tell exactly whether a candidate the tree
// gave holds the word typed, and how often, without reading the document's text.
//
// The file is derived from TEXTFILE alone, kept beside it as a cache that nothing else relies
// on. It covers the documents of TEXTFILE from the first on, in order; the documents added since
// it was written (by the console, which never writes it, or a program killed before it did) are
// scanned from TEXTFILE's tail when it is loaded. Any record that doesn't agree with TEXTFILE
// (damage, a TEXTFILE written anew by a compacting rebuild, whose identity the header records)
// ends what is believed of the file: the documents from there on are scanned again. A writer
// replaces the whole file by rename, so a reader sees the old file or the new one.
//
// The words are those of the database's word format (search/textwords.h), which the magic tells:
// a file of the other format, whose words a search would not find, is not believed at all.
//
// Layout, little-endian:
//   header  "FTDW\x01\x00\x00\xF0" (letters) or "FTDW\x01\x01\x00\xF0" (unicode), TEXTFILE's
//           device (8 bytes) and inode (8), crc32c of those 24
//   record  bytes (u32, the whole record), crc32c (u32, of the bytes after it), TEXTPTR (u32),
//           size (u32, the document's bytes after its TAG), length (u32, its words), distinct
//           (u32), then `distinct` u32 offsets from the record's start to its
//           entries, ascending by word; an entry is the count (u32), the word's length (u16) and
//           its bytes. A word longer than 65535 bytes counts in the length but has no entry: no
//           key can be that long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/textstore.h"
#include "text/wordformat.h"
#include "util/directory.h"
#include "util/file.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

inline constexpr const char* DOCWORDSFILE = "DOCWORDS";

// One document's record, where it lies in memory.
class DocWordsRecord {
 public:
  explicit DocWordsRecord(const unsigned char* record) : p_(record) {}

  TEXTPTR document() const;
  uint32_t textSize() const;
  // Its length in words, common words included.
  uint32_t length() const;
  // How often `word` (a word of the format, as a search term holds it) occurs in it; 0 when it
  // doesn't.
  uint32_t count(std::string_view word) const;
  // How often words that begin with `prefix` occur in it, all of them together.
  uint32_t countWithPrefix(std::string_view prefix) const;
  // Each distinct word that begins with `prefix`, in byte order, with its count.
  template <typename F>
  void forEachWithPrefix(std::string_view prefix, F f) const {
    for (uint32_t i = lowerBound(prefix); i < distinct(); ++i) {
      const std::string_view word = wordAt(i);
      if (!word.starts_with(prefix)) break;
      f(word, countAt(i));
    }
  }

 private:
  uint32_t distinct() const;
  uint32_t lowerBound(std::string_view word) const;
  std::string_view wordAt(uint32_t i) const;
  uint32_t countAt(uint32_t i) const;

  friend class DocWords;
  const unsigned char* p_;
};

// The record of the document at `document` whose text (after its TAG) is `text`, its words those
// of `format`, appended to `out`.
void encodeDocWordsRecord(TEXTPTR document, std::string_view text, WordFormat format, std::string& out);

// The records of a database, as loaded from DOCWORDS and brought up to date from TEXTFILE.
class DocWords {
 public:
  // Loads DOCWORDS from directory `at` (never through a symbolic link) and scans the documents of
  // `text` that it doesn't cover, for a database of word format `format`. A missing, unreadable or
  // damaged file, or one of the other format, costs only the scanning.
  static DocWords load(const io::Directory& at, const TextStore& text, WordFormat format);

  // What `before` (DOCWORDS of a TEXTFILE) says of `text`, the TEXTFILE that a compaction wrote
  // from it: the records of the documents it kept (those not `removed`), one after another from
  // offset 0, under their new offsets; they are checked against `text` as a load checks them, and
  // are not believed when `before` is not of `format`.
  static DocWords afterCompaction(const DocWords& before, const std::function<bool(TEXTPTR)>& removed,
                                  const TextStore& text, WordFormat format);

  DocWords() = default;
  DocWords(DocWords&& other) noexcept { *this = std::move(other); }
  // The records point into the bytes, so they are found again where the bytes now lie.
  DocWords& operator=(DocWords&& other) noexcept {
    textId_ = other.textId_;
    format_ = other.format_;
    bytes_ = std::move(other.bytes_);
    stale_ = other.stale_;
    index();
    return *this;
  }

  // The record of the document at `document`, or null when no document starts there.
  const DocWordsRecord* find(TEXTPTR document) const;
  const std::vector<DocWordsRecord>& records() const { return records_; }

  // True when the file on disk covers fewer documents than this holds.
  bool stale() const { return stale_; }
  // Writes what this holds as the whole of DOCWORDS in directory `at`, under a temporary name
  // renamed into place. Raises an I/O error when a step fails; the old file then stays.
  void save(const io::Directory& at) const;

 private:
  // Adopts the records of `file` (DOCWORDS's bytes) as far as they agree with `text`, then scans
  // the documents of `text` after them.
  void adopt(const std::string& file, const TextStore& text);
  void scanFrom(int64_t offset, const TextStore& text);
  void index() noexcept;

  io::FileId textId_;
  WordFormat format_ = WordFormat::Letters;
  std::string bytes_;  // the header and every record
  std::vector<DocWordsRecord> records_;
  bool stale_ = false;
};

// DOCWORDS in directory `at` as its TEXTFILE has it, loaded as DocWords::load does, for a
// database of the word format `format`, as the two below read it too.
Result<DocWords> loadDocWords(const io::Directory& at, WordFormat format);

// Writes DOCWORDS in `at` for the TEXTFILE that a compaction wrote there from the one `before`
// described, `removed` the documents it left out (DocWords::afterCompaction), so that the texts
// it kept are not scanned again.
Status saveDocWordsAfterCompaction(const io::Directory& at, WordFormat format, const DocWords& before,
                                   const std::function<bool(TEXTPTR)>& removed);

// Brings DOCWORDS in `at` up to date with its TEXTFILE when it lags: for a writer, under the
// database's exclusive lock, after its changes. A failure leaves the old file, which searches
// still use, and is returned.
Status refreshDocWords(const io::Directory& at, WordFormat format);

}  // namespace ftindex
