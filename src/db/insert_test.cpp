// insertDocument and the byte 0x16: stored unchanged, a file holding it would be read back as
// several documents. Such a file is refused before anything is written, for every caller of
// insertDocument (the console's i, the library's insert). And a file opened by the caller.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <filesystem>

#include "db/commands.h"
#include "db/namestore.h"
#include "support/testdb.h"
#include "text/textstore.h"
#include "util/fault.h"

namespace ftindex {
namespace {

using testing::TestDb;
using Condition = Status::Condition;

Status refusal(const std::string& name) { return Status::refused(Condition::HoldsSeparator, {.name = name}); }

TEST(InsertDocument, RefusesAFileHoldingTheTagByteBeforeWritingAnything) {
  TestDb t(64, 1.5);
  ASSERT_TRUE(insertDocument(t.db(), t.document("kept", "alpha beta gamma")).status.ok());
  const std::string before[] = {t.file(TEXTFILE), t.file(BTREEFILE), t.file(POSTINGSFILE)};
  const std::string large(3 * 64 * 1024 + 5, 'q');  // mapped, not read
  for (const std::string& text : {std::string("a\x16" "b"), std::string("\x16"), "\x16" + large,
                                  large + "\x16", large.substr(0, 70000) + "\x16" + large}) {
    SCOPED_TRACE(text.size());
    const std::string path = t.document("tagged", text);
    io::fault::countWrites();
    const InsertOutcome outcome = insertDocument(t.db(), path);
    EXPECT_EQ(io::fault::writes(), 0u);
    io::fault::disarm();
    EXPECT_EQ(outcome.status.code(), Status::Code::Refused);
    EXPECT_EQ(outcome.status, refusal(path));
    EXPECT_EQ(outcome.document, std::nullopt);
    EXPECT_TRUE(outcome.refusedWords.empty());
    EXPECT_EQ(t.file(TEXTFILE), before[0]);
    EXPECT_EQ(t.file(BTREEFILE), before[1]);
    EXPECT_EQ(t.file(POSTINGSFILE), before[2]);
    EXPECT_EQ(t.dir().read("tagged"), text);
  }
  // The byte just before and after it are documents like any other.
  const InsertOutcome next = insertDocument(t.db(), t.document("near", "\x15 delta \x17"));
  EXPECT_TRUE(next.status.ok()) << next.status.toString();
  EXPECT_EQ(next.document, static_cast<TEXTPTR>(before[0].size()));
}

// Near its limit, POSTINGSFILE may have room for some of a document's words and not for others:
// the document is then refused whole, before anything is written, with one line. Three documents
// of "interest hunt" under growth factor 2 leave both lists of 3 offsets in blocks of 4, and two
// free blocks of each of the classes 0 and 1; the file then grows (sparse) to where no block fits.
TEST(InsertDocument, RefusesADocumentThatPostingsfileHasNoRoomForBeforeWritingAnything) {
  const struct {
    const char* text;
    bool fits;
  } cases[] = {
      {"Interest hunt.", true},                       // both lists grow in place
      {"mice bats hunt", true},                       // the free blocks of class 0
      {"mice bats rats", false},                      // a third new list needs a new block
      // One key twice, which moves its new list to class 1: the block it frees goes to the word
      // after it (the words reach the tree by their buckets: 75, 87, 90, 97).
      {"overtime turtles overtimes sparrows", true},
      {"overtime overtimes mice bats rats", false},   // four new lists, three blocks at most
      {"interest interesting", false},                // its list fills its block and moves to class 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestDb t(64, 2);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(insertDocument(t.db(), t.document("first", "interest hunt")).status.ok());
    t.db().postings().file().truncate(2147483640);
    const int64_t textSize = t.db().text().file().size();
    const std::string path = t.document("doc", c.text);
    io::fault::countWrites();
    const InsertOutcome outcome = insertDocument(t.db(), path);
    const uint64_t writes = io::fault::writes();
    io::fault::disarm();
    EXPECT_TRUE(outcome.refusedWords.empty());
    EXPECT_EQ(t.db().postings().file().size(), 2147483640);
    if (c.fits) {
      EXPECT_TRUE(outcome.status.ok()) << outcome.status.toString();
      EXPECT_EQ(outcome.document, textSize);
      continue;
    }
    EXPECT_EQ(outcome.status,
              Status::refused(Condition::WordsOverflow, {.file = POSTINGSFILE, .name = path, .number = 2147483647}));
    EXPECT_EQ(outcome.status.file(), POSTINGSFILE);
    EXPECT_EQ(writes, 0u);
    EXPECT_EQ(t.db().text().file().size(), textSize);
    EXPECT_NE(Journal::stateAt(t.db().lock().directory()), journal::State::Hot);
  }
}

// A long document is copied from its file's mapping, so another process may write a TAG into
// the file between the look at its bytes and the copy: that copy is cut back and refused as
// well, and TEXTFILE never holds a TAG inside a document. (Timing decides which of the two
// refusals a trial meets; neither may let the TAG through.)
TEST(InsertDocument, ATagWrittenIntoTheFileDuringTheCopyIsNotLeftInTextfile) {
  TestDb t(256, 1.5);
  std::string text(1 << 20, 'x');
  for (size_t k = 7; k < text.size(); k += 8) text[k] = ' ';
  const std::string path = t.document("changing", text);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    const char bytes[2] = {'x', '\x16'};
    for (unsigned k = 0; !stop; ++k) ::pwrite(fd, &bytes[k % 2], 1, static_cast<off_t>(text.size() - 3));
  });
  int inserted = 0, refusedBeforeWriting = 0, refusedAfterCopying = 0;
  for (int trial = 0; trial < 60; ++trial) {
    io::fault::countWrites();
    const InsertOutcome outcome = insertDocument(t.db(), path);
    const uint64_t writes = io::fault::writes();
    io::fault::disarm();
    if (outcome.status.ok()) {
      ++inserted;
      continue;
    }
    ASSERT_EQ(outcome.status, refusal(path));
    ++(writes == 0 ? refusedBeforeWriting : refusedAfterCopying);
  }
  stop = true;
  writer.join();
  ::close(fd);
  EXPECT_EQ(documentStarts(t.db().text()).size(), static_cast<size_t>(inserted));
  EXPECT_EQ(t.db().text().file().size(), static_cast<int64_t>(inserted) * static_cast<int64_t>(1 + text.size()));
  RecordProperty("inserted", inserted);
  RecordProperty("refused_before_writing", refusedBeforeWriting);
  RecordProperty("refused_after_copying", refusedAfterCopying);
}

// A file opened by its caller is read from that descriptor, whatever its name leads to by the
// time it is inserted, and recorded under the name given; what is open but no regular file is
// refused as a file that can't be opened.
TEST(InsertDocument, ReadsAnOpenFileAndNotWhatItsNameNamesByThen) {
  TestDb t(64, 1.5);
  const std::string path = t.document("doc", "owls hunt");
  std::optional<io::File> opened = io::File::open(path, io::File::Mode::ReadOnly);
  ASSERT_TRUE(opened);
  std::filesystem::rename(t.document("other", "secret words"), path);
  const InsertOutcome outcome = insertDocument(t.db(), std::move(*opened), path);
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.toString();
  EXPECT_EQ(t.file(TEXTFILE), "\x16owls hunt");
  EXPECT_EQ(DocumentNames(t.db().names()).nameOf(*outcome.document), path);

  std::optional<io::File> directory = io::File::open(t.dir().path(), io::File::Mode::ReadOnly);
  ASSERT_TRUE(directory);
  const InsertOutcome refused = insertDocument(t.db(), std::move(*directory), "the dir");
  EXPECT_EQ(refused.status, cannotOpenInput("the dir"));
  EXPECT_EQ(refused.status, Status::refused(Condition::InputUnopened, {.name = "the dir"}));
  EXPECT_EQ(t.file(TEXTFILE), "\x16owls hunt");
}

}  // namespace
}  // namespace ftindex
