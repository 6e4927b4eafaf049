// Database files the user of a run may not write or read: the console and ftindex-tool run as an
// ordinary user (the harness drops root's rights), and a file that exists is never replaced or
// emptied. One that can't be written opens read-only and every change is refused; one that can't
// be read ends the run before any file is touched; a tool that is there to change the database
// refuses it whole. After every case each file holds the bytes it held before, and no file came
// or went.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "db/commands.h"
#include "db/database.h"
#include "e2e/harness.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

// Files of the directory and the modes they are given for a run; "." is the directory itself.
using Modes = std::vector<std::pair<std::string, mode_t>>;

// Every file of the directory by name, with its bytes.
std::map<std::string, std::string> filesOf(const Console& console) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(console.dir().path())) {
    const std::string name = entry.path().filename();
    files[name] = console.file(name);
  }
  return files;
}

void setModes(const Console& console, const Modes& modes) {
  for (const auto& [name, mode] : modes) ASSERT_EQ(::chmod(console.dir().file(name).c_str(), mode), 0) << name;
}

// The modes the files had, for the files to be read again and removed.
Modes usualModes(const Modes& modes) {
  Modes usual;
  for (const auto& [name, mode] : modes) usual.emplace_back(name, name == "." ? 0700 : 0644);
  return usual;
}

// A database of one document, "owls hunt voles", with a second file "doc2" beside it to insert,
// whose later runs are an ordinary user's.
struct OneDocument {
  Console console;
  OneDocument() {
    console.write("doc", "owls hunt voles");
    console.write("doc2", "moles dig");
    EXPECT_EQ(console.run("i doc x").status, 0);
    console.runAsOrdinaryUser();
  }
};

const std::string kExit = "\n*** Exiting .........\n";

// What the console prints for "P x" and "i doc2 x" after `opening`, the lines of its open.
std::string scanned(const std::string& opening) {
  return opening + kMenu + "\n*** Scanning... \nhunt:1\nowls:1\nvoles:1\n" + kMenu + kExit;
}
std::string inserted(const std::string& opening, const std::string& said) {
  return opening + kMenu + "give input file name: \n*** Inserting doc2\n" + said + kMenu + kExit;
}

std::string noWriteAccess(const std::string& file) {
  return std::string(file == "TEXTFILE" ? "Creating text file...\n" : "") + "No write access on " + file +
         " - opening for read only\n";
}
std::string readOnly(const std::string& file) { return "Error: " + file + " is open read-only - doc2 not inserted\n"; }
std::string unreadable(const std::string& program, const std::string& file) {
  return program + ": cannot open " + file + ": Permission denied\n";
}
// The tool names the database's directory first; kDir stands for it in what a case expects.
const std::string kDir = "<DIR>";
std::string unwritable(const std::string& file) {
  return "ftindex-tool: " + kDir + ": cannot write " + file + ": Permission denied\n";
}
std::string unreadableByTool(const std::string& file) { return unreadable("ftindex-tool: " + kDir, file); }

struct AccessCase {
  const char* name;
  Modes modes;
  std::vector<std::string> tool;  // the tool's arguments; none for the console
  std::string script;             // the console's input
  std::string out;
  std::string err;
  int status;
};

void expectEveryFileAsItWas(const AccessCase& c) {
  OneDocument db;
  const std::map<std::string, std::string> before = filesOf(db.console);
  setModes(db.console, c.modes);
  const Outcome run = c.tool.empty() ? db.console.run(c.script) : db.console.tool(c.tool);
  setModes(db.console, usualModes(c.modes));
  EXPECT_EQ(run.out, c.out) << c.name;
  std::string err = c.err;
  if (const size_t dir = err.find(kDir); dir != std::string::npos)
    err.replace(dir, kDir.size(), io::directoryName(db.console.dir().path()));
  EXPECT_EQ(run.err, err) << c.name;
  EXPECT_EQ(run.status, c.status) << c.name;
  EXPECT_EQ(filesOf(db.console), before) << c.name;
}

TEST(FileAccess, TheConsoleNeverReplacesAFileItCanNotWriteOrRead) {
  const std::string kP = "P x", kI = "i doc2 x";
  const AccessCase cases[] = {
      {"B-TREE_FILE 444, P", {{"B-TREE_FILE", 0444}}, {}, kP, scanned(noWriteAccess("B-TREE_FILE")), "", 0},
      {"B-TREE_FILE 444, i", {{"B-TREE_FILE", 0444}}, {}, kI,
       inserted(noWriteAccess("B-TREE_FILE"), readOnly("B-TREE_FILE")), "", 0},
      {"POSTINGSFILE 444, P", {{"POSTINGSFILE", 0444}}, {}, kP, scanned(noWriteAccess("POSTINGSFILE")), "", 0},
      {"POSTINGSFILE 444, i", {{"POSTINGSFILE", 0444}}, {}, kI,
       inserted(noWriteAccess("POSTINGSFILE"), readOnly("POSTINGSFILE")), "", 0},
      {"TEXTFILE 444, P", {{"TEXTFILE", 0444}}, {}, kP, scanned(noWriteAccess("TEXTFILE")), "", 0},
      {"TEXTFILE 444, i", {{"TEXTFILE", 0444}}, {}, kI, inserted(noWriteAccess("TEXTFILE"), readOnly("TEXTFILE")),
       "", 0},
      {"B-TREE_FILE 000, P", {{"B-TREE_FILE", 0}}, {}, kP, "", unreadable("ftindex", "B-TREE_FILE"), 255},
      {"B-TREE_FILE 000, i", {{"B-TREE_FILE", 0}}, {}, kI, "", unreadable("ftindex", "B-TREE_FILE"), 255},
      {"POSTINGSFILE 000, P", {{"POSTINGSFILE", 0}}, {}, kP, "", unreadable("ftindex", "POSTINGSFILE"), 255},
      {"POSTINGSFILE 000, i", {{"POSTINGSFILE", 0}}, {}, kI, "", unreadable("ftindex", "POSTINGSFILE"), 255},
      {"TEXTFILE 000, P", {{"TEXTFILE", 0}}, {}, kP, "", unreadable("ftindex", "TEXTFILE"), 255},
      {"TEXTFILE 000, i", {{"TEXTFILE", 0}}, {}, kI, "", unreadable("ftindex", "TEXTFILE"), 255},
      // The refusal names the first file that is read-only, in the order they are opened.
      {"POSTINGSFILE and TEXTFILE 444, i", {{"TEXTFILE", 0444}, {"POSTINGSFILE", 0444}}, {}, kI,
       inserted(noWriteAccess("POSTINGSFILE") + noWriteAccess("TEXTFILE"), readOnly("POSTINGSFILE")), "", 0},
      {"B-TREE_FILE and TEXTFILE 444, i", {{"TEXTFILE", 0444}, {"B-TREE_FILE", 0444}}, {}, kI,
       inserted(noWriteAccess("B-TREE_FILE") + noWriteAccess("TEXTFILE"), readOnly("B-TREE_FILE")), "", 0},
      {"B-TREE_FILE 444, TEXTFILE 000", {{"B-TREE_FILE", 0444}, {"TEXTFILE", 0}}, {}, kP, "",
       unreadable("ftindex", "TEXTFILE"), 255},
      // Read-only files in a read-only directory: nothing needs to be written, JOURNAL included.
      {"every file 444, the directory 555, P",
       {{"POSTINGSFILE", 0444}, {"B-TREE_FILE", 0444}, {"TEXTFILE", 0444}, {"DOCNAMES", 0444}, {".", 0555}}, {}, kP,
       scanned(noWriteAccess("POSTINGSFILE") + noWriteAccess("B-TREE_FILE") + noWriteAccess("TEXTFILE")), "", 0},
      // A document whose record DOCNAMES can't take could not be found by name again.
      {"DOCNAMES 444, i", {{"DOCNAMES", 0444}}, {}, kI,
       inserted("", "Error: DOCNAMES is open read-only - doc2 not inserted\n"), "", 0},
      {"DOCNAMES 000, i", {{"DOCNAMES", 0}}, {}, kI,
       inserted("", "Error: DOCNAMES can't be read (Permission denied) - doc2 not inserted\n"), "", 0},
      {"DOCNAMES 000, P", {{"DOCNAMES", 0}}, {}, kP, scanned(""), "", 0},
  };
  for (const AccessCase& c : cases) expectEveryFileAsItWas(c);
}

TEST(FileAccess, TheToolRefusesToChangeWhatItCanNotWrite) {
  const std::vector<std::string> kAdd = {"add", "doc2"}, kRemove = {"remove", "doc"};
  const AccessCase cases[] = {
      {"add, B-TREE_FILE 444", {{"B-TREE_FILE", 0444}}, kAdd, "", "", unwritable("B-TREE_FILE"), 2},
      {"add, POSTINGSFILE 444", {{"POSTINGSFILE", 0444}}, kAdd, "", "", unwritable("POSTINGSFILE"), 2},
      {"add, TEXTFILE 444", {{"TEXTFILE", 0444}}, kAdd, "", "", unwritable("TEXTFILE"), 2},
      {"add, B-TREE_FILE 000", {{"B-TREE_FILE", 0}}, kAdd, "", "", unreadableByTool("B-TREE_FILE"), 2},
      {"add, TEXTFILE 000", {{"TEXTFILE", 0}}, kAdd, "", "", unreadableByTool("TEXTFILE"), 2},
      {"add, DOCNAMES 444", {{"DOCNAMES", 0444}}, kAdd, "", "", unwritable("DOCNAMES"), 2},
      {"add, DOCNAMES 000", {{"DOCNAMES", 0}}, kAdd, "", "", unreadableByTool("DOCNAMES"), 2},
      {"remove, B-TREE_FILE 444", {{"B-TREE_FILE", 0444}}, kRemove, "", "", unwritable("B-TREE_FILE"), 2},
      {"remove, DOCNAMES 444", {{"DOCNAMES", 0444}}, kRemove, "", "", unwritable("DOCNAMES"), 2},
      // A command that only reads needs no write access, to the files or to the directory.
      {"check, every file 444, the directory 555",
       {{"POSTINGSFILE", 0444}, {"B-TREE_FILE", 0444}, {"TEXTFILE", 0444}, {"DOCNAMES", 0444}, {".", 0555}},
       {"check", "--deep"}, "", "no problems: 1 pages, 3 keys, 3 postings, 1 documents\n", "", 0},
  };
  for (const AccessCase& c : cases) expectEveryFileAsItWas(c);
}

// An index file that is missing is created empty, as on a first run; beside files that hold data
// the index then disagrees with TEXTFILE, which the console says, and rebuild mends. Only
// DOCNAMES goes on naming the document of a TEXTFILE that was lost.
TEST(FileAccess, AFileMissingBesideDataIsCreatedAndSaidToNeedARebuild) {
  const struct {
    const char* missing;
    std::string creating;
    int checked;  // the status of check --deep after the rebuild
  } cases[] = {
      {"B-TREE_FILE", "Creating B-tree file...\n", 0},
      {"POSTINGSFILE", "Creating postings file...\nInitializing Postings File...\n", 0},
      {"TEXTFILE", "Creating text file...\n", 1},
  };
  for (const auto& c : cases) {
    OneDocument db;
    std::filesystem::remove(db.console.dir().file(c.missing));
    std::map<std::string, std::string> before = filesOf(db.console);
    const Outcome run = db.console.run("x");
    EXPECT_EQ(run.out, c.creating + kMenu + kExit) << c.missing;
    EXPECT_EQ(run.err, std::string("ftindex: ") + c.missing +
                           " was missing and is created empty beside files that hold data; ftindex-tool rebuild "
                           "makes the index agree with TEXTFILE again\n")
        << c.missing;
    EXPECT_EQ(run.status, 0) << c.missing;
    std::map<std::string, std::string> after = filesOf(db.console);
    after.erase(c.missing);
    // CHANGES counts the creation, which another program that has the files open must notice.
    EXPECT_NE(after.at("CHANGES"), before["CHANGES"]) << c.missing;
    after.erase("CHANGES");
    before.erase("CHANGES");
    EXPECT_EQ(after, before) << c.missing;
    EXPECT_EQ(db.console.tool({"rebuild"}).status, 0) << c.missing;
    const Outcome checked = db.console.tool({"check", "--deep"});
    EXPECT_EQ(checked.status, c.checked) << c.missing << checked.out;
    if (c.checked) {
      EXPECT_TRUE(checked.out.starts_with("DOCNAMES: record 1 names ")) << checked.out;
    }
  }
  Console fresh;  // a first run, beside no data: nothing to say
  EXPECT_EQ(fresh.run("x").err, "");
}

// Leaves in `dir` the change of a writer killed in the middle of it: a document stored and
// indexed, its journal still hot.
void leaveAnInterruptedChange(const std::string& dir) {
  const pid_t writer = ::fork();
  if (writer == 0) {
    Database db;
    if (!setparms(db, dir).ok() || !dbopen(db, dir).ok()) ::_exit(1);
    (void)changeWhole(db, [&] {
      insertText(db, "moles dig", "moles");
      ::_exit(0);
    });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A console that can't write the files can't undo a change a killed writer left in them either:
// it says that a writer must, and touches nothing; the next console that can write undoes it.
TEST(FileAccess, AnInterruptedChangeWaitsForAWriter) {
  OneDocument db;
  leaveAnInterruptedChange(db.console.dir().path());
  const std::string dir = io::directoryName(db.console.dir().path());
  const std::map<std::string, std::string> before = filesOf(db.console);
  ASSERT_EQ(before.count("JOURNAL"), 1u);
  setModes(db.console, {{"B-TREE_FILE", 0444}});
  const Outcome refused = db.console.run("P x");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "ftindex: " + dir + " holds an interrupted change that a writer must finish\n");
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(filesOf(db.console), before);

  setModes(db.console, {{"B-TREE_FILE", 0644}});
  const Outcome undone = db.console.run("P x");
  EXPECT_EQ(undone.out, scanned(""));
  EXPECT_EQ(undone.err, "ftindex: undid an interrupted change in " + dir + "\n");
  EXPECT_EQ(undone.status, 0);
  EXPECT_EQ(db.console.tool({"check", "--deep"}).status, 0);
}

}  // namespace
}  // namespace ftindex::testing
