// ftindex-tool add of documents in the forms they come in, end to end: HTML read as the text a
// reader sees and a manual page as man shows it, compressed or not, told by their bytes; a
// manual page that only stands for another skipped for its form; the console's i still taking
// every file's bytes as they stand.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "support/compressed.h"

namespace ftindex::testing {
namespace {

const std::string kPage =
    "<!DOCTYPE html>\n<html><head><title>Owls &amp; bats</title><style>p { color: hotpink }</style>\n"
    "<script>var hidden = 'scripted';</script></head>\n"
    "<body><h1>Night hunters</h1><p>Owls hunt <a href=\"http://example.org/voles\">voles</a>&nbsp;at "
    "night.</p><!-- commented out --></body></html>\n";

const std::string kManPage =
    ".\\\" A manual page\n.TH BURROW 1 \"2027-01-05\" \"ftindex tests\"\n.SH NAME\nburrow \\- dig tunnels\n"
    ".SH SYNOPSIS\n.B burrow\n.RI [ \\-\\-deep ] \" badger\"\n.SH DESCRIPTION\n\\fBburrow\\fR digs for "
    "\\fImoles\\fP.\n.TP\n.B \\-\\-deep\nDeeper still.\n";

TEST(Forms, HtmlAndManualPagesAreIndexedAsTheirTextCompressedOrNot) {
  TempDir tree;
  tree.write("page.html", kPage);
  tree.write("burrow.1.gz", compressed(Compression::Gzip, kManPage));
  tree.write("dig.1.gz", compressed(Compression::Gzip, ".so man1/burrow.1\n"));
  tree.write("notes", "Plain words about hedgehogs.\n");
  Console console;
  const Outcome run = console.tool({"add", tree.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(addedAndSkipped(run.out),
            "added 3 documents (1 compressed, 1 HTML, 1 manual page), skipped 1 file");
  EXPECT_TRUE(run.err.ends_with("ftindex-tool add: skipped 1 manual page that stands for others (--verbose lists them)\n"))
      << run.err;
  struct Case {
    const char* word;
    int status;  // 0 found, 1 not
  };
  const Case cases[] = {
      {"owls", 0},   {"voles", 0},     {"night", 0},  {"hunters", 0},   {"moles", 0},      {"tunnels", 0},
      {"badger", 0}, {"deeper", 0},    {"hedgehogs", 0},
      // What no reader sees: markup, scripts, styles, comments, troff's requests and escapes.
      {"href", 1},   {"scripted", 1},  {"hotpink", 1}, {"commented", 1}, {"fB", 1},         {"TP", 1},
      {"example", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(console.tool({"query", "--count", c.word}).status, c.status) << c.word;
  EXPECT_EQ(console.tool({"query", "--count", "\"owls hunt voles at night\""}).out, "1\n");
  // The title each content gave, in the answers' lines and their JSON.
  const Outcome page = console.tool({"query", "voles"});
  EXPECT_NE(page.out.find(tree.file("page.html") + "\t"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("\tOwls & bats\n"), std::string::npos) << page.out;
  const Outcome manual = console.tool({"query", "--json", "tunnels"});
  EXPECT_NE(manual.out.find("\"title\": \"burrow - dig tunnels\""), std::string::npos) << manual.out;
  EXPECT_EQ(console.tool({"query", "--json", "hedgehogs"}).out.find("\"title\""), std::string::npos);
  const Outcome verbose = console.tool({"add", "--verbose", tree.file("dig.1.gz")});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_NE(verbose.err.find("skipped " + tree.file("dig.1.gz") + ": a manual page that stands for man1/burrow.1\n"),
            std::string::npos)
      << verbose.err;
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

// --types adds only files of the forms it lists, compressed or not; the others are skipped for
// their form, which is no error.
TEST(Forms, TypesLimitsTheFormsAdded) {
  TempDir tree;
  tree.write("page.html", kPage);
  tree.write("burrow.1.gz", compressed(Compression::Gzip, kManPage));
  tree.write("notes", "Plain words about hedgehogs.\n");
  struct Case {
    const char* types;
    const char* added;
  };
  const Case cases[] = {
      {"man", "added 1 document (1 compressed, 1 manual page), skipped 2 files"},
      {"text,html", "added 2 documents (1 HTML), skipped 1 file"},
      {"html,man,text", "added 3 documents (1 compressed, 1 HTML, 1 manual page), skipped 0 files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    Console console;
    const Outcome run = console.tool({"add", "--types", c.types, tree.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("of forms --types leaves out (--verbose lists them)\n") != std::string::npos,
              std::string(c.types) != "html,man,text")
        << run.err;
    EXPECT_EQ(addedAndSkipped(run.out), c.added);
  }
  Console console;
  const Outcome skipped = console.tool({"add", "--verbose", "--types", "html", tree.file("notes")});
  EXPECT_TRUE(skipped.err.ends_with("ftindex-tool add: skipped " + tree.file("notes") +
                                    ": --types leaves out its form (plain text)\n"))
      << skipped.err;
  const Outcome usage = console.tool({"add", "--types", "html,doc", tree.path()});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("--types needs a list of text, html, man and pdf, not 'html,doc'"), std::string::npos) << usage.err;
}

// The console's i indexes the bytes of an HTML file as they stand, markup and all.
TEST(Forms, TheConsoleTakesAnHtmlFileAsItStands) {
  Console console;
  console.write("page.html", kPage);
  ASSERT_EQ(console.run("i page.html\nx\n").status, 0);
  EXPECT_EQ(console.file("TEXTFILE"), "\x16" + kPage);
}

}  // namespace
}  // namespace ftindex::testing
