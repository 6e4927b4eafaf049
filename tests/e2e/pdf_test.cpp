// ftindex-tool add of PDF documents, end to end: read as the text pdftotext gives, compressed or
// not; without pdftotext on PATH skipped for their form and counted in one line, the run still a
// success; a damaged one refused.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "support/compressed.h"
#include "support/tinypdf.h"

namespace ftindex::testing {
namespace {

TEST(Pdf, APdfIsIndexedAsItsText) {
  if (!pdfReaderOnPath()) GTEST_SKIP() << "no pdftotext on PATH";
  TempDir tree;
  tree.write("owls.pdf", tinyPdf("Owls hunt voles"));
  tree.write("bats.pdf.gz", compressed(Compression::Gzip, tinyPdf("Bats catch moths")));
  Console console;
  const Outcome run = console.tool({"add", tree.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(addedAndSkipped(run.out), "added 2 documents (1 compressed, 2 PDF), skipped 0 files");
  struct Case {
    const char* word;
    int status;  // 0 found, 1 not
  };
  const Case cases[] = {{"owls", 0}, {"voles", 0}, {"moths", 0}, {"helvetica", 1}, {"endstream", 1}, {"xref", 1}};
  for (const Case& c : cases) EXPECT_EQ(console.tool({"query", "--count", c.word}).status, c.status) << c.word;
  EXPECT_EQ(console.tool({"query", "--count", "\"owls hunt voles\""}).out, "1\n");
}

TEST(Pdf, ADamagedPdfIsRefused) {
  if (!pdfReaderOnPath()) GTEST_SKIP() << "no pdftotext on PATH";
  TempDir tree;
  tree.write("bad.pdf", "%PDF-1.4 garbage");
  Console console;
  const Outcome run = console.tool({"add", tree.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Error: " + tree.file("bad.pdf") + " not inserted: pdftotext could not read it (exit status"),
            std::string::npos)
      << run.err;
}

TEST(Pdf, WithoutAReaderPdfFilesAreSkippedForTheirForm) {
  TempDir tree, empty;
  tree.write("owls.pdf", tinyPdf("Owls hunt voles"));
  tree.write("bats.pdf", tinyPdf("Bats catch moths"));
  tree.write("notes", "Plain words about hedgehogs.\n");
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {{}, "ftindex-tool add: skipped 2 PDF files: no PDF reader (install poppler-utils)\n"},
      {{"--verbose"},
       "ftindex-tool add: skipped " + tree.file("bats.pdf") + ": no PDF reader (install poppler-utils)\n" +
           "ftindex-tool add: skipped " + tree.file("owls.pdf") + ": no PDF reader (install poppler-utils)\n"},
      {{"--quiet"}, ""},
      // A form left out is not read, so no reader is looked for.
      {{"--types", "text"}, ""},
  };
  for (const Case& c : cases) {
    Console console;
    std::vector<std::string> args{"PATH=" + empty.path(), FTINDEX_TOOL, "add"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(tree.path());
    const Outcome run = console.run("", "/usr/bin/env", args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(addedAndSkipped(run.out), "added 1 document, skipped 2 files");
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("no PDF reader") == std::string::npos, c.err.empty()) << run.err;
  }
}

}  // namespace
}  // namespace ftindex::testing
