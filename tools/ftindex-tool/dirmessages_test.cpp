/*
 * Pins the exact wording of what the tool says about a database directory. One table runs messages
 * through aboutDatabase to see when the directory's name is put in front, the other runs parmsHelp
 * through each value of Found. Both functions work on strings alone, so the paths in the tables
 * need not exist.
 */
#include "dirmessages.h"

#include <gtest/gtest.h>

namespace ftindex::tool {
namespace {

TEST(DirMessages, NameTheDirectoryOnceInEveryMessage) {
  // The three places differ in what shown() gives: `given` is shown as notes, `working` has
  // nothing given and falls back to its resolved name, and `missing` has the same absolute path
  // for both.
  const Place given{"notes", "/home/u/notes"};
  const Place working{"", "/home/u/db"};
  const Place missing{"/nonexistent", "/nonexistent"};
  // A match counts only at the start of a path. In "posting blocks/s are damaged" the text "/s" is
  // found, but an 's' stands before it, so the name is still added. For /home/u/db2 the match of
  // /home/u/db is followed by '2', which ends no path. With "db/" as given, the text looked for is
  // "db//", slash doubled.
  const struct {
    Place place;
    const char* message;
    const char* said;
  } cases[] = {
      {missing, "file parms not found\n", "ftindex-tool: /nonexistent: file parms not found\n"},
      {given, "file parms: page size must be positive\n",
       "ftindex-tool: notes: file parms: page size must be positive\n"},
      {working, "FetchPage: corrupted Page 7\n", "ftindex-tool: /home/u/db: FetchPage: corrupted Page 7\n"},
      {working, "cannot open TEXTFILE: Permission denied\n",
       "ftindex-tool: /home/u/db: cannot open TEXTFILE: Permission denied\n"},
      // Named already: by the resolved name, or by a file's path from the directory as given.
      {given, "ftindex: /home/u/notes is in use by another process\n",
       "ftindex-tool: /home/u/notes is in use by another process\n"},
      {missing, "ftindex: cannot lock /nonexistent: No such file or directory\n",
       "ftindex-tool: cannot lock /nonexistent: No such file or directory\n"},
      {working, "ftindex: undid an interrupted change in /home/u/db\n",
       "ftindex-tool: undid an interrupted change in /home/u/db\n"},
      {given, "cannot open notes/TEXTFILE: Permission denied\n",
       "ftindex-tool: cannot open notes/TEXTFILE: Permission denied\n"},
      {Place{"db/", "/home/u/db"}, "ftindex: cannot write db//TEXTFILE: Permission denied\n",
       "ftindex-tool: cannot write db//TEXTFILE: Permission denied\n"},
      // Not named by a longer name that begins with it, or by a word that happens to match.
      {working, "cannot open /home/u/db2/TEXTFILE: x\n",
       "ftindex-tool: /home/u/db: cannot open /home/u/db2/TEXTFILE: x\n"},
      {Place{"a", "/a"}, "file parms: expected a page size and a growth factor\n",
       "ftindex-tool: a: file parms: expected a page size and a growth factor\n"},
      {Place{"s", "/s"}, "posting blocks/s are damaged\n", "ftindex-tool: s: posting blocks/s are damaged\n"},
      {given, "no newline", "ftindex-tool: notes: no newline\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(aboutDatabase(c.message, c.place), c.said) << c.message;
}

TEST(DirMessages, SayHowToMakeParms) {
  // A plain pointer, so the rows below wrap the text after it in std::string: two pointers can't
  // be joined with +.
  const char* holds =
      "ftindex-tool: parms holds \"PAGESIZE GROWTHFACTOR\", the page size of the tree and the growth factor of "
      "posting blocks";
  // Only the commands to be typed are quoted for a shell; the prose shows the name as it is. A
  // space puts the whole path in quotes, 'my notes/parms'. For it's, the quote is closed, an
  // escaped one is written and a new quote is opened: 'it'\''s'. An empty `given` drops -C and
  // leaves parms alone.
  const struct {
    Place place;
    Found found;
    std::string said;
  } cases[] = {
      {{"/nonexistent", "/nonexistent"},
       Found::NoDirectory,
       "ftindex-tool: the directory /nonexistent does not exist; to make it with a new database: ftindex-tool -C "
       "/nonexistent add PATH...\n"},
      {{"notes", "/u/notes"},
       Found::NoDatabase,
       holds +
           std::string("; to make a new database there: ftindex-tool -C notes add [--parms \"256 1.5\"] PATH...\n")},
      {{"", "/u/db"},
       Found::NoDatabase,
       holds + std::string("; to make a new database there: ftindex-tool add [--parms \"256 1.5\"] PATH...\n")},
      {{"my notes", "/u/my notes"},
       Found::DatabaseFiles,
       holds +
           std::string("; its files need the ones they were made with, such as: echo '256 1.5' > 'my notes/parms'\n")},
      {{"", "/u/db"},
       Found::DatabaseFiles,
       holds + std::string("; its files need the ones they were made with, such as: echo '256 1.5' > parms\n")},
      {{"it's", "/u/it's"},
       Found::NoDirectory,
       "ftindex-tool: the directory it's does not exist; to make it with a new database: ftindex-tool -C 'it'\\''s' "
       "add PATH...\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(parmsHelp(c.place, c.found), c.said) << c.place.given;
}

}  // namespace
}  // namespace ftindex::tool
