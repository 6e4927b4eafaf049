/*
 * Exercises pdfText with the real pdftotext on documents built in memory, checking the text it
 * returns and the condition, name and number of its refusals. Tests that need the program skip
 * when PATH has none, while the test for its absence points PATH at an empty directory for its own
 * duration. Recognition by first bytes is tested alone and starts no process.
 */
#include "extract/pdf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/tempdir.h"
#include "support/tinypdf.h"

namespace ftindex {
namespace {

using testing::pdfReaderOnPath;
using testing::TempDir;
using testing::tinyPdf;

// PATH set to `value` for as long as it lives, then as it was.
class PathSetTo {
 public:
  // The change holds for the whole process, which is how it reaches the lookup made when pdfText
  // spawns its child.
  explicit PathSetTo(const std::string& value) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* was = std::getenv("PATH")) was_ = was;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathSetTo() {
    if (was_) ::setenv("PATH", was_->c_str(), 1);
    else ::unsetenv("PATH");
  }
  PathSetTo(const PathSetTo&) = delete;
  PathSetTo& operator=(const PathSetTo&) = delete;

 private:
  // Empty when PATH was not set at all, which differs from set to "": the destructor then removes
  // the variable.
  std::optional<std::string> was_;
};

TEST(PdfText, LooksLikePdfByItsFirstBytes) {
  struct Case {
    const char* bytes;
    bool pdf;
  };
  // The near misses are one byte short, shifted by a space, or in lower case: the match is exact
  // and anchored at the start.
  const Case cases[] = {{"%PDF-1.4\n", true}, {"%PDF-", true}, {"%PDF", false}, {" %PDF-1.4", false},
                        {"%pdf-1.4", false},  {"", false}};
  for (const Case& c : cases) EXPECT_EQ(looksLikePdf(c.bytes), c.pdf) << c.bytes;
}

TEST(PdfText, IsWhatPdftotextReads) {
  if (!pdfReaderOnPath()) GTEST_SKIP() << "no pdftotext on PATH";
  const Result<std::string> text = pdfText(tinyPdf("Owls hunt voles"), "owls.pdf");
  ASSERT_TRUE(text.ok()) << text.status().toString();
  // A search, not an equality, because pdftotext adds line ends and page breaks of its own around
  // the words.
  EXPECT_NE(text->find("Owls hunt voles"), std::string::npos) << *text;
  // The page ends in a form feed, made a line break; no TAG byte is left.
  EXPECT_EQ(text->find('\f'), std::string::npos);
  EXPECT_EQ(text->find('\x16'), std::string::npos);
}

TEST(PdfText, TheTagByteOfAPageBecomesASpace) {
  if (!pdfReaderOnPath()) GTEST_SKIP() << "no pdftotext on PATH";
  const Result<std::string> text = pdfText(tinyPdf("Owls\x16voles"), "tag.pdf");
  ASSERT_TRUE(text.ok()) << text.status().toString();
  EXPECT_EQ(text->find('\x16'), std::string::npos) << *text;
  // The word after the TAG must survive, so the text isn't merely cut at that byte.
  EXPECT_NE(text->find("voles"), std::string::npos) << *text;
}

TEST(PdfText, WithoutAReaderOnPathIsNoPdfReader) {
  const TempDir empty;
  // Declared after `empty`, so it is destroyed first and PATH is back before the directory object
  // goes.
  const PathSetTo path(empty.path());
  const Result<std::string> text = pdfText(tinyPdf("Owls hunt voles"), "owls.pdf");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.status().code(), Status::Code::Refused);
  EXPECT_EQ(text.status().condition(), Status::Condition::NoPdfReader);
  EXPECT_EQ(text.status().facts().name, "owls.pdf");
}

// pdfText doesn't check the signature itself, so these refusals come from the child's exit status,
// read once its output has ended.
TEST(PdfText, ADamagedPdfIsUnreadableWithItsExitStatus) {
  if (!pdfReaderOnPath()) GTEST_SKIP() << "no pdftotext on PATH";
  const std::string damaged[] = {"%PDF-1.4 garbage", "%PDF-", tinyPdf("Owls").substr(0, 40)};
  for (const std::string& bytes : damaged) {
    const Result<std::string> text = pdfText(bytes, "bad.pdf");
    ASSERT_FALSE(text.ok()) << bytes;
    EXPECT_EQ(text.status().code(), Status::Code::Refused) << bytes;
    EXPECT_EQ(text.status().condition(), Status::Condition::PdfUnreadable) << bytes;
    EXPECT_EQ(text.status().facts().name, "bad.pdf");
    // Any failure status will do, since the exact value is pdftotext's choice.
    EXPECT_NE(text.status().facts().number, 0) << bytes;
  }
}

}  // namespace
}  // namespace ftindex
