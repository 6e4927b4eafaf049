#include "text/textstore.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "support/textfile.h"

namespace ftindex {
namespace {

using testing::TextFile;

constexpr size_t kPiece = 64 * 1024;  // what a document is copied in

// The document of the first `size` bytes of a file holding `text`, read as insert reads it.
DocumentInput inputOf(const TextFile& t, const std::string& text, int64_t size, const std::string& name = "input") {
  std::optional<io::File> input = io::File::open(t.document(name, text), io::File::Mode::ReadOnly);
  return DocumentInput::read(std::move(*input), size);
}

// Appends `text` as a document through an input file, as insert does.
Result<TEXTPTR> append(TextFile& t, const std::string& text) {
  return appendDocument(t.store(), inputOf(t, text, static_cast<int64_t>(text.size())).bytes());
}

TEST(AppendDocument, WritesATagThenTheInputExactly) {
  TextFile t;
  const std::string large(3 * kPiece + 17, 'x');  // copied in several pieces
  struct Case {
    std::string input;
    TEXTPTR start;
  };
  const Case cases[] = {{"hello", 0}, {"", 6}, {"in\x16side", 7}, {large, 15}, {"end", 16 + int(large.size())}};
  std::string text;
  for (const Case& c : cases) {
    EXPECT_EQ(append(t, c.input), c.start);
    text += '\x16' + c.input;
    EXPECT_EQ(t.bytes(), text);
  }
}

TEST(AppendDocument, RefusesADocumentThatWouldTakeTheFilePastItsLimit) {
  struct Case {
    int64_t fileSize;
    std::string input;
    bool fits;
  };
  const Case cases[] = {
      {kMaxFileOffset - 5, "abcd", true},  // ends exactly at the limit
      {kMaxFileOffset - 5, "abcde", false},
      {kMaxFileOffset - 1, "", true},
      {kMaxFileOffset, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    SCOPED_TRACE(c.input);
    TextFile t;
    t.file().truncate(c.fileSize);  // sparse: costs no disk
    const Result<TEXTPTR> start = append(t, c.input);
    if (c.fits) {
      EXPECT_EQ(start, c.fileSize);
      EXPECT_EQ(t.file().size(), kMaxFileOffset);
      EXPECT_EQ(documentText(t.store(), *start), c.input);
    } else {
      EXPECT_EQ(start, std::nullopt);
      EXPECT_EQ(t.file().size(), c.fileSize);
      EXPECT_EQ(start.status(), Status::refused(Status::Condition::TextFull, {.number = 2147483647}));
    }
  }
}

// A text that fits in the piece with the byte before it (and the TAG after it, if one follows)
// is read into the piece, a longer one is left in the mapping; either way it is the text
// textAfter gives, and the byte before it is a TAG where startsDocument sees one.
TEST(ReadTextAt, GivesWhatTheMappingHoldsFromThePieceWhenItFits) {
  for (const bool last : {false, true})
    for (const size_t length : {size_t{0}, size_t{5}, kTextPieceBytes - 3, kTextPieceBytes - 2,
                                kTextPieceBytes - 1, kTextPieceBytes, 3 * kTextPieceBytes}) {
      SCOPED_TRACE(::testing::Message() << length << (last ? " last" : " followed"));
      TextFile t;
      const std::string stored = '\x16' + std::string(length, 'w') + (last ? "" : "\x16next");
      t.file().writeAt(0, stored.data(), stored.size());
      const TextStore& text = t.store();
      for (const int64_t start : {int64_t{0}, int64_t{1}}) {  // the document's TAG, then a byte after it
        TextPiece piece;
        const std::optional<TextAt> at = readTextAt(text, start, piece);
        if (start >= static_cast<int64_t>(stored.size())) {
          EXPECT_EQ(at, std::nullopt);
          continue;
        }
        ASSERT_TRUE(at);
        EXPECT_EQ(at->tagged, startsDocument(text, start));
        EXPECT_EQ(at->text, *textAfter(text, start));
        const bool endsTheFile = start + 1 + static_cast<int64_t>(at->text.size()) == static_cast<int64_t>(stored.size());
        const bool fits = at->text.size() + (endsTheFile ? 1 : 2) <= piece.size();
        EXPECT_EQ(text.file().holds(at->text), !fits) << start;
      }
      TextPiece piece;
      EXPECT_EQ(readTextAt(text, -1, piece), std::nullopt);
    }
}

// A document whose bytes can't all be read (the pages of a mapped input that another process cut
// short) fails in the write that reaches them, EFAULT; no part of it stays in TEXTFILE.
TEST(AppendDocument, LeavesNothingOfADocumentWhoseBytesCantBeRead) {
  TextFile t;
  ASSERT_TRUE(append(t, "before").ok());
  const std::string before = t.bytes();
  void* region = ::mmap(nullptr, 2 * kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  std::memset(region, 'r', kPiece);
  ASSERT_EQ(::mprotect(static_cast<char*>(region) + kPiece, kPiece, PROT_NONE), 0);
  // The first piece (the TAG and kPiece - 1 bytes) can be read; the second reaches the gap.
  EXPECT_EQ(statusOf([&] {
              (void)appendDocument(t.store(), std::string_view(static_cast<const char*>(region), kPiece + 100));
            }),
            Status::systemRefused(Status::Action::Write, t.path(), EFAULT));
  ::munmap(region, 2 * kPiece);
  EXPECT_EQ(t.bytes(), before);
  EXPECT_EQ(t.file().size(), static_cast<int64_t>(before.size()));
}

TEST(DocumentInput, TakesTheInputAsLongAsItWasWhenExamined) {
  TextFile t;
  const std::string large(kPiece + 3, 'y');  // mapped rather than read
  EXPECT_EQ(inputOf(t, "abcdefgh", 5).bytes(), "abcde");
  EXPECT_EQ(inputOf(t, "abcdefgh", 20).bytes(), "abcdefgh");  // shrank since: what there is
  EXPECT_EQ(inputOf(t, large, kPiece + 1).bytes(), large.substr(0, kPiece + 1));
  EXPECT_EQ(inputOf(t, large, kPiece + 9).bytes(), large);
  EXPECT_EQ(inputOf(t, "", 0).bytes(), "");
}

TEST(DocumentInput, KeepsItsBytesWhereverItIsMoved) {
  TextFile t;
  std::vector<DocumentInput> inputs;
  for (const std::string& text : {std::string("short"), std::string(kPiece, 'z'), std::string(3, 'w')})
    inputs.push_back(inputOf(t, text, static_cast<int64_t>(text.size()), "input" + std::to_string(inputs.size())));
  inputs.reserve(100);  // moves them
  EXPECT_EQ(inputs[0].bytes(), "short");
  EXPECT_EQ(inputs[1].bytes(), std::string(kPiece, 'z'));
  EXPECT_EQ(inputs[2].bytes(), "www");
}

TEST(HoldsTag, SeesATagAnywhere) {
  const std::string large(3 * kPiece, 'x');
  EXPECT_FALSE(holdsTag(""));
  EXPECT_FALSE(holdsTag(large));
  EXPECT_FALSE(holdsTag(std::string("\x00\x15\x17\xff", 4)));
  EXPECT_TRUE(holdsTag("\x16"));
  EXPECT_TRUE(holdsTag("in\x16side"));
  EXPECT_TRUE(holdsTag(large + "\x16"));
}

}  // namespace
}  // namespace ftindex
