/*
 * Checks pr_msg against text written straight into TEXTFILE: starts on and off a TAG, then
 * documents sized around the copy slice.
 */
#include "query/documentprint.h"

#include <gtest/gtest.h>

#include <string>

#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

TEST(PrMsg, PrintsUpToTheNextTagAndWarnsWhenNoTagStandsAtTheStart) {
  TestDb t;
  // TAGs stand at offsets 0, 6, 7 and 10, and the file ends at 15. Start 2 is the e of hello, so
  // printing from the next byte gives llo.
  const std::string text = "\x16hello\x16\x16in\x16side";
  t.db().text().file().writeAt(0, text.data(), text.size());
  const std::string warning = "pr_msg: WARNING -document does not start with TAG at ";
  struct Case {
    TEXTPTR start;
    std::string printed;
  };
  const Case cases[] = {
      {0, "hello"},
      {6, ""},  // an empty document
      {7, "in"},  // a TAG inside the input ends the print
      {10, "side"},
      {2, warning + "2\nllo"},
      {15, warning + "15\n"},  // the end of the file
      {-1, warning + "-1\n"},
  };
  for (const Case& c : cases) {
    pr_msg(t.out(), t.db(), c.start);
    EXPECT_EQ(t.output(), c.printed) << "at " << c.start;
  }
}

TEST(PrMsg, PrintsALongDocumentWholeWhateverItsTagsLieAgainstItsReads) {
  TestDb t;
  const size_t slice = 64 * 1024;  // what a document is copied in
  // The closing TAG lies length + 1 bytes after the opening one: slice - 2 puts it on a slice's
  // last byte, slice - 1 on the next slice's first.
  for (size_t length : {slice - 2, slice - 1, slice, slice + 1, 3 * slice + 5}) {
    std::string doc(length, 'x');
    for (size_t k = 0; k < length; k += 97) doc[k] = static_cast<char>('a' + k % 26);
    const TEXTPTR start = static_cast<TEXTPTR>(t.db().text().file().size());
    const std::string stored = '\x16' + doc + '\x16' + "next";
    t.db().text().file().writeAt(start, stored.data(), stored.size());
    pr_msg(t.out(), t.db(), start);
    EXPECT_EQ(t.output(), doc) << length;
  }
}

}  // namespace
}  // namespace ftindex
