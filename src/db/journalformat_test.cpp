// The journal's bytes on their own: which state a header is in, and which sizes an undo may give
// the files of a database.
#include "db/journalformat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "util/crc32c.h"
#include "util/mappedfile.h"
#include "util/le.h"
#include "util/types.h"

namespace ftindex::journal {
namespace {

std::string asText(const std::array<unsigned char, kHeaderSize>& header) {
  return std::string(reinterpret_cast<const char*>(header.data()), header.size());
}

// What a build before the checksums left once its last transaction ended: the state zeroed, the
// sizes it kept at 16..47 under their checksum at 12.
std::string endedByEarlierBuild() {
  std::string header(64, '\0');
  header[20] = 7;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(header.data());
  io::put32(bytes + 12, static_cast<int32_t>(crc32c(bytes + 16, 32)));
  return header;
}

TEST(JournalState, IsToldByTheHeaderAlone) {
  std::string hot = asText(endedHeader());
  hot.replace(0, 8, "FTJRNHOT");
  const struct {
    const char* what;
    std::string bytes;
    State state;
  } cases[] = {
      {"an empty file", "", State::None},
      {"a creation stopped in the state", "FTJRN", State::None},
      {"a creation stopped after the state", "FTJRNEND\x01\x02", State::None},
      {"the header of no transaction", asText(endedHeader()), State::None},
      {"a transaction's header", hot, State::Hot},
      {"a transaction's header cut short", hot.substr(0, 100), State::Damaged},
      {"zeros", std::string(kHeaderSize, '\0'), State::Damaged},
      {"the end of a transaction of an earlier build", endedByEarlierBuild(), State::None},
      {"a transaction of an earlier build", "FTJOURN1" + endedByEarlierBuild().substr(8), State::Damaged},
      {"the start of another state", "FTJRNH", State::Damaged},
      {"garbage", std::string(kHeaderSize, 'x'), State::Damaged},
  };
  for (const auto& c : cases) EXPECT_EQ(stateOf(c.bytes), c.state) << c.what;
}

// An undo over four files of which only `file` is open, `now` bytes long, that gives it `size`
// and holds `records` of it.
struct SizeCase {
  const char* what;
  int file;
  std::string now;
  int64_t size;
  std::vector<std::pair<int64_t, int64_t>> records;  // offset, length
  bool possible;
};

TEST(JournalSizes, AreThoseATransactionCanHaveStartedFrom) {
  const std::string tag(1, static_cast<char>(TAG));
  const std::string names(100'000, 'n');
  const SizeCase cases[] = {
      {"the tree as it is", kTree, std::string(512, 'p'), 512, {}, true},
      {"the tree below one page", kTree, std::string(512, 'p'), 128, {}, false},
      {"the tree back to one page", kTree, std::string(512, 'p'), 256, {}, true},
      {"the postings grown with nothing to give back", kPostings, std::string(400, 'p'), 800, {}, false},
      {"the postings grown back by what was cut", kPostings, std::string(400, 'p'), 800, {{400, 400}}, true},
      {"the postings grown back by two records", kPostings, std::string(400, 'p'), 800, {{600, 200}, {300, 300}}, true},
      {"the postings grown back but for a gap", kPostings, std::string(400, 'p'), 800, {{400, 100}, {600, 200}},
       false},
      {"TEXTFILE less its last document", kText, tag + "one" + tag + "two", 4, {}, true},
      {"TEXTFILE less its two last documents", kText, tag + "one" + tag + "two", 0, {}, false},
      {"TEXTFILE cut inside a document", kText, tag + "one" + tag + "two", 2, {}, false},
      {"TEXTFILE emptied of its one document", kText, tag + "one", 0, {}, true},
      {"DOCNAMES less a record", kNames, names, 100'000 - 60, {}, true},
      {"DOCNAMES back to its magic", kNames, names, 8, {}, false},
      {"DOCNAMES below its magic", kNames, std::string(20, 'n'), 0, {}, false},
  };
  const Floors floors{256, 400, 0, 8};
  for (const SizeCase& c : cases) {
    Undo undo;
    undo.sizes.fill(-1);
    undo.sizes[c.file] = c.size;
    const std::string kept(1000, 'k');
    for (const auto& [offset, length] : c.records)
      undo.records.push_back(Record{c.file, offset, std::string_view(kept).substr(0, static_cast<size_t>(length))});
    FileStates now;
    now[c.file] = FileState{true, io::FileId{1, 2}, static_cast<int64_t>(c.now.size())};
    std::array<std::string_view, kFiles> bytes;
    bytes[c.file] = c.now;
    const Status checked = checkSizes(undo, now, bytes, floors);
    EXPECT_EQ(checked.ok(), c.possible) << c.what << ": " << checked.toString();
  }
}

// A hot header whose checksum holds still gives each file a size it can have had: one below zero or
// past the limit of a file is refused, as the sizes from the files themselves are read.
TEST(JournalHeader, GivesEachFileASizeItCanHaveHad) {
  FileStates start;
  for (int i = 0; i < kFiles; ++i)
    start[i] = FileState{true, io::FileId{1, static_cast<uint64_t>(10 + i)}, 512 + 100 * i};
  const auto withTreeSize = [&](int64_t size) {
    std::array<unsigned char, kHeaderSize> header = endedHeader();
    const uint64_t hot = stateWord(State::Hot);
    std::memcpy(header.data(), &hot, 8);
    FileStates given = start;
    given[kTree].size = size;
    writeStart(header.data(), given);
    return asText(header);
  };
  const Result<Undo> whole = readUndo(withTreeSize(512), start);
  ASSERT_TRUE(whole.ok()) << whole.status().toString();
  EXPECT_EQ(whole->sizes, (std::array<int64_t, kFiles>{512, 612, 712, 812}));
  const struct {
    int64_t size;
    Status::Condition why;
  } refused[] = {{-8, Status::Condition::JournalSizeBelowFloor},
                 {std::numeric_limits<int64_t>::min(), Status::Condition::JournalSizeBelowFloor},
                 {io::kMaxFileBytes + 1, Status::Condition::JournalSizePastLimit}};
  for (const auto& c : refused)
    EXPECT_EQ(readUndo(withTreeSize(c.size), start).status(), Status::corrupted(c.why, {.file = BTREEFILE})) << c.size;
}

}  // namespace
}  // namespace ftindex::journal
