/*
 * Runs the troff reader on sources written inline and compares what it shows with what a reader of
 * the page would see. Whole pages come from a table: each is read once, its text is searched for
 * pieces that must or must not occur, and its title is compared exactly. Link pages go through
 * manPageText and looksLikeManPage together, since the two have to agree on them. The last tests
 * feed the recogniser near misses, and the reader broken or huge input whose output must stay
 * within a bound.
 */
#include "extract/manpage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ftindex {
namespace {

// A page, and what its text must hold and must not.
struct PageCase {
  std::string_view what;
  std::string source;
  // Each piece is looked for on its own from the start of the text, so their order isn't checked.
  // A line end inside a piece does pin the break: "kept  line one\nline two" also proves that .nf
  // keeps both spaces and lines.
  std::vector<std::string_view> shows;
  // Matched as plain substrings, case-sensitive and inside words too. The "no" hidden in the
  // conditionals page would also be found in "not", so words added to a source must avoid its
  // hidden pieces.
  std::vector<std::string_view> hides;
  // The exact title, not a piece of it. It takes in everything up to the next section, so the
  // table page, with NAME as its only section, has its cells there: "t Name Value long text cell".
  std::string_view title;
};

// Where a hex escape is followed by a letter that is also a hex digit, the literal is split, as in
// "\xDF" "e": joined, the compiler would read the e as part of the escape.
const PageCase kPages[] = {
    {"man macros",
     ".\\\" a comment\n.TH LS 1 \"September 2022\" \"GNU coreutils 9.1\" \"User Commands\"\n.SH NAME\n"
     "ls \\- list directory contents\n.SH SYNOPSIS\n.B ls\n.I file\n.BR ls (1),\n.IR FILE ...\n.TP\n"
     "\\fB\\-a\\fR, \\fB\\-\\-all\\fR\ndo not ignore\n.IP \\(bu 2\nbullet item\n.nf\nkept  line one\nline two\n.fi\n",
     {"LS(1) User Commands", "ls - list directory contents", "SYNOPSIS", "ls file ls(1), FILE...", "-a, --all\ndo not",
      "· bullet item", "kept  line one\nline two", "GNU coreutils 9.1 September 2022"},
     {"fB", "fR", "TP", "SH", "\\", "comment"},
     "ls - list directory contents"},
    {"escapes",
     ".TH X 1\n.SH NAME\nx \\- y\n.SH DESCRIPTION\na\\(emb\\(enc \\(aqq\\(aq \\(dqd\\(dq \\e \\&x\\|y \\(co \\[rg] "
     "\\[u00E9] \\*(Tm\\*R \\s-2small\\s0 \\f(CWmono\\fP \\f[B]bold\\fP end \\\" dropped\njoin\\c\ned\n",
     {"a—b–c 'q' \"d\" \\ xy © ® é ™® small mono bold end", "joined"},
     {"dropped", "CW", "s0", "fP"},
     "x - y"},
    {"mdoc page",
     ".Dd March 4, 2019\n.Dt LS 1\n.Os\n.Sh NAME\n.Nm ls\n.Nd list directory contents\n.Sh SYNOPSIS\n.Nm\n"
     ".Op Fl AaC\n.Op Ar\n.Sh SEE ALSO\n.Xr chmod 1 ,\n.Pa /etc/passwd\n.Ex -std\n",
     {"LS(1) BSD General Commands Manual", "ls [-AaC] [file ...]", "chmod(1), /etc/passwd",
      "The ls utility exits 0", "BSD March 4, 2019"},
     {"Xr", "Op", "Fl", "Nm"},
     "ls - list directory contents"},
    {"blocks of macros and ignored text",
     ".de XX\nmacro body\n..\n.ig\nignored text\n..\n.am YY END\nmore body\n.END\n.TH T 1\n.SH NAME\nt \\- u\nshown\n",
     {"t - u shown"},
     {"macro body", "ignored", "more body"},
     "t - u shown"},
    {"conditionals",
     ".TH T 1\n.SH NAME\nt\n.if n for terminals\n.if t for typesetters\n.ie n yes\n.el no\n.if t \\{\\\nskipped\n"
     "block\n.\\}\n.if n \\{\\\ntaken\n.\\}\n.ie \\n(.g .ds Aq \\(aq\n.el .ds Aq '\nq\\*(Aqq\n",
     {"t for terminals yes taken q'q"},
     {"typesetters", "no", "skipped", "block"},
     "t for terminals yes taken q'q"},
    {"Latin-1 German page",
     ".TH LS 1\n.SH BEZEICHNUNG\nls \\- Verzeichnisinhalte auflisten\n.SH BESCHREIBUNG\nGr\xF6\xDF" "e und "
     "L\xE4nge\n",
     {"Gr\xF6\xDF" "e und L\xE4nge"},
     {},
     "ls - Verzeichnisinhalte auflisten"},
    {"a table",
     ".TH T 1\n.SH NAME\nt\n.TS\nallbox tab(:);\nlb l.\nName:Value\n_\nT{\nlong text\nT}:cell\n.TE\n",
     {"Name Value", "long text", "cell"},
     {"allbox", "lb l", "T{", "T}"},
     "t Name Value long text cell"},
    {"the TAG byte",
     ".TH T 1\n.SH NAME\na\x16" "b\n",
     {"a b"},
     {"\x16"},
     "a b"},
};

TEST(ManPageText, ShowsWhatManShows) {
  for (const PageCase& page : kPages) {
    const ManPageText text = manPageText(page.source);
    for (const std::string_view shown : page.shows)
      EXPECT_NE(text.text.find(shown), std::string::npos) << page.what << ": " << shown << " in\n" << text.text;
    for (const std::string_view hidden : page.hides)
      EXPECT_EQ(text.text.find(hidden), std::string::npos) << page.what << ": " << hidden << " in\n" << text.text;
    EXPECT_EQ(text.title, page.title) << page.what;
    // These pages have content of their own, so none may pass for a link page.
    EXPECT_EQ(text.includes, "") << page.what;
  }
}

// Comments and blank lines around .so leave a link page intact, but text after it or a .TH before
// it makes includes empty.
TEST(ManPageText, ALinkPageNamesThePageItPointsTo) {
  const struct {
    std::string_view source, includes;
  } cases[] = {{".so man1/ls.1\n", "man1/ls.1"},
               {".\\\" link\n\n.so man3/printf.3\n\n", "man3/printf.3"},
               {".so man1/ls.1\ntext after it\n", ""},
               {".TH A 1\n.so man1/ls.1\n", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(manPageText(c.source).includes, c.includes) << c.source;
    // The expected answer is derived from the case: a page looks like one if it is a pure link or
    // starts with .TH. So .so followed by text must be turned down, while .TH followed by .so is
    // accepted with includes empty.
    EXPECT_EQ(looksLikeManPage(c.source), !c.includes.empty() || c.source.starts_with(".TH")) << c.source;
  }
}

// The recogniser has to skip preambles without being misled by them. A .de with no end swallows
// the .TH after it, so that source is no page, and 70000 line ends push .TH past the first 64 KB
// (65536 bytes).
TEST(LooksLikeManPage, ARequestOfAPageBeforeAnyText) {
  const struct {
    std::string bytes;
    bool isPage;
  } cases[] = {
      {".TH LS 1\n", true},
      {".\\\" comment\n'\\\" t\n\n.TH LS 1\n", true},
      {".de Sp\n.if t .sp .5v\n..\n.ds C+ C++\n.TH POD 1\n", true},
      // A macro's body may hold text lines; an ignored block anything, up to its named end.
      {".de FN\n\\fI\\$1\\fP\n..\n.TH T 1\n", true},
      {".de XX YY\ntext\n.YY\n.TH T 1\n", true},
      {".ig END\nany words\n..\n.END\n.TH T 1\n", true},
      {".de FN\ntext, and no end\n.TH T 1\n", false},
      {".Dd March 4, 2019\n.Dt LS 1\n", true},
      {"\xEF\xBB\xBF.TH LS 1\n", true},
      {"Hello\n.TH LS 1\n", false},
      {"plain text\n", false},
      {"", false},
      {".PP\nno title\n", false},
      {std::string(70000, '\n') + ".TH LS 1\n", false},
  };
  // Only the first 40 bytes go into the message, which keeps the 70000 line ends out of it.
  for (const auto& c : cases) EXPECT_EQ(looksLikeManPage(c.bytes), c.isPage) << c.bytes.substr(0, 40);
}

// Hostile input ends, in bounded output, with no TAG byte and no escape's residue.
TEST(ManPageText, HostileInputEndsInBoundedText) {
  // Escapes cut off at each stage, blocks never closed, nested conditions, and a string defined
  // through itself twice, which would never finish if references were expanded again in their own
  // result.
  const std::string cases[] = {
      std::string(1000000, '\\'),
      std::string(1000000, '\\') + "\n",
      "text \\[unterminated name",
      "text \\(",
      "text \\",
      "\\*(",
      "\\f",
      "\\s+",
      "\\h'unterminated",
      ".ds a \\*a\\*a\n.ds a \\*a\\*a\n.ds a \\*a\\*a\n.ds a \\*a\\*a\n.ds a \\*a\\*a\n.ds a \\*a\\*a\n" +
          std::string(10000, 'x') + "\n\\*a\\*a\\*a\n",
      ".if n .if n .if n .if n .if n deep\n",
      ".if t \\{\\{\\{\n.de\n",
      ".ig\nnever ended",
      ".TS\nallbox;\n",
      ".Op Op Op Op Op Op Fl x\n",
      ".tr " + std::string(200, 'a') + "\n" + std::string(1000, 'a') + "\n",
  };
  for (const std::string& source : cases) {
    const ManPageText text = manPageText(source);
    // The bound is linear in the source, with 100 bytes to spare for tiny ones: two bytes may give
    // 160, a million at most 30000100.
    EXPECT_LE(text.text.size(), 30 * source.size() + 100) << source.substr(0, 40);
    EXPECT_EQ(text.text.find('\x16'), std::string::npos);
  }
  // Each pair of backslashes is one backslash shown.
  EXPECT_EQ(manPageText(std::string(1000000, '\\')).text, std::string(500000, '\\'));
  // The words before a cut-off escape stay, with their trailing space, and the escape itself shows
  // nothing. The comparison is exact, so no header, footer or line end may be added either.
  EXPECT_EQ(manPageText("text \\(").text, "text ");
  // An unclosed name takes the rest of the input with it instead of spilling into the text as
  // words.
  EXPECT_EQ(manPageText("text \\[unterminated name").text, "text ");
}

}  // namespace
}  // namespace ftindex
