#include "db/docrecords.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "util/crc32c.h"
#include "util/le.h"

namespace ftindex {
namespace {

struct Decoded {
  std::vector<StoredRecord> records;
  RecordsRead read;
};

Decoded decoded(std::string_view bytes) {
  Decoded d;
  d.read = decodeDocNames(bytes, [&](const StoredRecord& stored) { d.records.push_back(stored); });
  return d;
}

// An old DOCNAMES record: TEXTPTR, name length, name.
std::string oldRecord(TEXTPTR document, std::string_view name) {
  std::string record(kOldNameHeaderSize, '\0');
  io::put32(reinterpret_cast<unsigned char*>(record.data()), document);
  io::put32(reinterpret_cast<unsigned char*>(record.data()) + 4, static_cast<int32_t>(name.size()));
  return record.append(name);
}

const std::string kOdd("nul\0new\nline\xff\x16", 15);

// A small file: a document, its removal, a document with every fact at an extreme.
struct SmallFile {
  const DocumentRecord first{0, {.size = 9, .mtimeNs = 1700000000123456789, .inode = 12, .device = 34, .hash = 56},
                             "/d/a.txt"};
  const DocumentRecord extreme{2147483000,
                               {.size = INT64_MAX, .mtimeNs = -1, .inode = UINT64_MAX, .device = 1, .hash = 1ULL << 63},
                               kOdd};
  const std::vector<std::string> records{encodeDocumentRecord(first), encodeRemovalRecord(0),
                                         encodeDocumentRecord(extreme)};
  std::string bytes() const { return std::string(kDocRecordsMagic) + records[0] + records[1] + records[2]; }
  // Where each record starts, and the end of the last.
  std::vector<int64_t> starts() const {
    std::vector<int64_t> at{static_cast<int64_t>(kDocRecordsMagic.size())};
    for (const std::string& record : records) at.push_back(at.back() + static_cast<int64_t>(record.size()));
    return at;
  }
  std::vector<StoredRecord> stored() const {
    const std::vector<int64_t> at = starts();
    return {{at[0], RecordType::Document, first},
            {at[1], RecordType::Removed, {0, {}, ""}},
            {at[2], RecordType::Document, extreme}};
  }
};

TEST(DocRecordCodec, RecordsAreLaidOutAsDocumented) {
  const std::string removal = encodeRemovalRecord(0x01020304);
  EXPECT_EQ(removal.substr(4), std::string("\x04\0\0\0\x02\x04\x03\x02\x01", 9));
  EXPECT_EQ(static_cast<uint32_t>(io::get32(reinterpret_cast<const unsigned char*>(removal.data()))),
            crc32c(std::string("\x02\x04\x03\x02\x01", 5)));

  const std::string document = encodeDocumentRecord({7, {1, 2, 3, 4, 5}, "/n"});
  std::string payload("\x07\0\0\0", 4);
  for (char fact = 1; fact <= 5; ++fact) payload += std::string(1, fact) + std::string(7, '\0');
  payload += "/n";
  EXPECT_EQ(document.substr(4), std::string("\x2e\0\0\0\x01", 5) + payload);
  EXPECT_EQ(static_cast<uint32_t>(io::get32(reinterpret_cast<const unsigned char*>(document.data()))),
            crc32c("\x01" + payload));
}

// No old file holding a whole record starts with the magic: its length would be past any file.
TEST(DocRecordCodec, TheMagicReadAsAnOldHeaderGivesAnImpossibleLength) {
  const auto* magic = reinterpret_cast<const unsigned char*>(kDocRecordsMagic.data());
  EXPECT_GT(static_cast<uint32_t>(io::get32(magic + 4)), static_cast<uint32_t>(kMaxFileOffset));
  EXPECT_FALSE(isOldFormat(""));
  EXPECT_FALSE(isOldFormat(kDocRecordsMagic.substr(0, 3)));
  EXPECT_FALSE(isOldFormat(SmallFile().bytes()));
  EXPECT_TRUE(isOldFormat("FTDX"));
  EXPECT_TRUE(isOldFormat(oldRecord(0, "/a")));
}

TEST(DocRecordCodec, EveryRecordComesBackWithWhereItStarts) {
  const SmallFile file;
  const Decoded d = decoded(file.bytes());
  EXPECT_EQ(d.records, file.stored());
  EXPECT_EQ(d.read.wholeEnd, static_cast<int64_t>(file.bytes().size()));
  EXPECT_EQ(d.read.tornBytes, 0);
  EXPECT_EQ(d.read.damage, std::nullopt);
}

// Cut anywhere, the bytes give the records that are whole, and the rest is a torn tail.
TEST(DocRecordCodec, ACutAtEveryLengthLeavesATornTailOfTheRecordsWhole) {
  const SmallFile file;
  const std::string bytes = file.bytes();
  const std::vector<int64_t> ends = file.starts();  // ends[k + 1]: where record k ends
  const std::vector<StoredRecord> all = file.stored();
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    const Decoded d = decoded(std::string_view(bytes).substr(0, cut));
    size_t whole = 0;
    while (whole < all.size() && ends[whole + 1] <= static_cast<int64_t>(cut)) ++whole;
    const int64_t wholeEnd = cut < kDocRecordsMagic.size() ? 0 : ends[whole];
    ASSERT_EQ(d.records, std::vector<StoredRecord>(all.begin(), all.begin() + whole)) << cut;
    EXPECT_EQ(d.read.wholeEnd, wholeEnd) << cut;
    EXPECT_EQ(d.read.tornBytes, static_cast<int64_t>(cut) - wholeEnd) << cut;
    EXPECT_EQ(d.read.damage, std::nullopt) << cut;
  }
}

// A byte changed anywhere in the middle record stops the reading there, the first record kept:
// as damage, unless a changed length takes the record past the end of the file (a torn tail).
TEST(DocRecordCodec, AChangedByteInTheMiddleIsDamageAtItsRecord) {
  const SmallFile file;
  const std::vector<int64_t> at = file.starts();
  for (int64_t changed = at[1]; changed < at[2]; ++changed) {
    std::string bytes = file.bytes();
    bytes[changed] ^= 0x20;
    const Decoded d = decoded(bytes);
    ASSERT_EQ(d.records, std::vector<StoredRecord>{file.stored()[0]}) << changed;
    EXPECT_EQ(d.read.wholeEnd, at[1]) << changed;
    const bool length = changed >= at[1] + 4 && changed < at[1] + 8;
    if (d.read.damage) {
      EXPECT_EQ(d.read.damage->offset, at[1]) << changed;
      EXPECT_EQ(d.read.tornBytes, 0) << changed;
    } else {
      EXPECT_TRUE(length) << changed << ": a change outside the length is damage";
      EXPECT_EQ(d.read.tornBytes, static_cast<int64_t>(bytes.size()) - at[1]) << changed;
    }
  }
}

// A Title record whose payload is `length` bytes, whatever the encoder would write.
std::string titleOfLength(size_t length) {
  std::string payload = std::string("\x03\0\0\0", 4) + std::string(kMaxTitleBytes + 8, 't');
  payload.resize(length);
  std::string record(kNameRecordHeaderSize, '\0');
  record[8] = static_cast<char>(RecordType::Title);
  record += payload;
  auto* header = reinterpret_cast<unsigned char*>(record.data());
  io::put32(header + 4, static_cast<int32_t>(length));
  io::put32(header, static_cast<int32_t>(crc32c(record.data() + 8, record.size() - 8)));
  return record;
}

// A document's title follows its Document record in a Title record of its own, cut between
// characters to the longest a record holds, and reads back as such.
TEST(DocRecordCodec, ATitleFollowsItsDocumentRecord) {
  const DocumentRecord titled{9, {.size = 4}, "/p.html", "Owls & bats"};
  const std::string bytes = std::string(kDocRecordsMagic) + encodeDocumentRecord(titled);
  const Decoded d = decoded(bytes);
  ASSERT_EQ(d.records.size(), 2u);
  EXPECT_EQ(d.records[0].type, RecordType::Document);
  EXPECT_EQ(d.records[0].record, (DocumentRecord{9, {.size = 4}, "/p.html", ""}));
  EXPECT_EQ(d.records[1].type, RecordType::Title);
  EXPECT_EQ(d.records[1].record, (DocumentRecord{9, {}, "", "Owls & bats"}));
  // 1023 bytes of 'a', then a character of two bytes that would end past the bound: left out whole.
  const std::string longTitle = std::string(kMaxTitleBytes - 1, 'a') + "\xc3\xa9" + "tail";
  const Decoded cut = decoded(std::string(kDocRecordsMagic) + encodeTitleRecord(1, longTitle));
  ASSERT_EQ(cut.records.size(), 1u);
  EXPECT_EQ(cut.records[0].record.title, std::string(kMaxTitleBytes - 1, 'a'));
  EXPECT_EQ(decoded(std::string(kDocRecordsMagic) + encodeDocumentRecord({1, {}, "/n", ""})).records.size(), 1u);
}

TEST(DocRecordCodec, DamageSaysWhy) {
  const std::string magic(kDocRecordsMagic);
  std::string badType = encodeRemovalRecord(3), shortDocument = encodeRemovalRecord(3),
              longRemoval = encodeDocumentRecord({3, {}, ""}), badCrc = encodeRemovalRecord(3);
  badType[8] = 7;
  shortDocument[8] = static_cast<char>(RecordType::Document);
  longRemoval[8] = static_cast<char>(RecordType::Removed);
  badCrc[0] ^= 1;
  const std::pair<std::string, std::string> cases[] = {
      {badType, "a record of an unknown type"},
      {shortDocument, "a Document record shorter than its facts"},
      {longRemoval, "a Removed record of another length than 4"},
      {badCrc, "its checksum does not match"},
      {encodeDocumentRecord({3, {}, std::string(kMaxNameBytes + 1, 'n')}), "a Document record longer than any name"},
      {titleOfLength(3), "a Title record shorter than its offset"},
      {titleOfLength(4 + kMaxTitleBytes + 1), "a Title record longer than any title"},
  };
  for (const auto& [record, why] : cases) {
    const Decoded d = decoded(magic + encodeRemovalRecord(1) + record + encodeRemovalRecord(2));
    ASSERT_EQ(d.records.size(), 1u) << why;
    EXPECT_EQ(d.read.damage, (RecordDamage{static_cast<int64_t>(magic.size() + kRemovedPayloadSize + kNameRecordHeaderSize), why}));
  }
}

// A flipped bit in the upper bytes of the last record's length makes it longer than any name:
// damage, not a torn tail that would hide the change.
TEST(DocRecordCodec, ALengthLongerThanAnyNameIsDamageNotATornTail) {
  const SmallFile file;
  const int64_t last = file.starts()[2];
  for (int64_t byte = last + 5; byte < last + 8; ++byte)
    for (int bit = 0; bit < 8; ++bit) {
      std::string bytes = file.bytes();
      bytes[byte] ^= static_cast<char>(1 << bit);
      if (byte == last + 5 && bit < 5) continue;  // up to 4096 bytes more: still a plausible length
      EXPECT_EQ(decoded(bytes).read.damage, (RecordDamage{last, "a Document record longer than any name"}))
          << byte << " " << bit;
    }
}

TEST(DocRecordCodec, AnOldFileReadsAsDocumentsWithoutFacts) {
  const std::string bytes = oldRecord(0, "/d/a.txt") + oldRecord(9, kOdd) + oldRecord(2147483000, "");
  const std::vector<StoredRecord> all = {{0, RecordType::Document, {0, {}, "/d/a.txt"}},
                                         {16, RecordType::Document, {9, {}, kOdd}},
                                         {39, RecordType::Document, {2147483000, {}, ""}}};
  EXPECT_EQ(decoded(bytes).records, all);
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    const Decoded d = decoded(std::string_view(bytes).substr(0, cut));
    const size_t whole = std::ranges::count_if(all, [&](const StoredRecord& r) {
      return r.offset + kOldNameHeaderSize + r.record.name.size() <= cut;
    });
    ASSERT_EQ(d.records, std::vector<StoredRecord>(all.begin(), all.begin() + whole)) << cut;
    EXPECT_EQ(d.read.wholeEnd + d.read.tornBytes, static_cast<int64_t>(cut)) << cut;
  }
  // A length longer than any name is damage, and ends the records without reading past the file;
  // so is DOCNAMES's magic with a byte changed, which reads as an old header of such a length.
  std::string damaged = oldRecord(0, "/a") + oldRecord(3, "/b");
  damaged.replace(14, 4, "\xff\xff\xff\xff");
  const Decoded d = decoded(damaged);
  EXPECT_EQ(d.records.size(), 1u);
  EXPECT_EQ(d.read.damage, (RecordDamage{10, "a record whose name is longer than any name"}));
  EXPECT_EQ(d.read.tornBytes, 0);
  std::string magicChanged = SmallFile().bytes();
  magicChanged[1] ^= 0x20;
  EXPECT_EQ(decoded(magicChanged).read.damage, (RecordDamage{0, "a record whose name is longer than any name"}));
}

TEST(DocRecordCodec, AConvertedOldFileHoldsItsRecordsWithTheFactsGiven) {
  const std::string old = oldRecord(0, "/a") + oldRecord(5, kOdd) + oldRecord(0, "/again") + "\x05\0\0";
  const std::string converted = convertedDocNames(old, [](TEXTPTR document) {
    return DocumentFacts{.size = document + 1, .hash = static_cast<uint64_t>(document) * 3};
  });
  EXPECT_EQ(converted, std::string(kDocRecordsMagic) + encodeDocumentRecord({0, {.size = 1}, "/a"}) +
                           encodeDocumentRecord({5, {.size = 6, .hash = 15}, kOdd}) +
                           encodeDocumentRecord({0, {.size = 1}, "/again"}));
  EXPECT_EQ(convertedDocNames("", [](TEXTPTR) { return DocumentFacts{}; }), kDocRecordsMagic);
}

// Whatever the bytes, reading stays within them and what it reads is consistent: each record read
// encodes back to the bytes where it lies, and the records, the tail and the damage tile the file.
void expectConsistent(std::string_view bytes) {
  const Decoded d = decoded(bytes);
  int64_t at = isOldFormat(bytes) || bytes.size() < kDocRecordsMagic.size() ? 0 : kDocRecordsMagic.size();
  for (const StoredRecord& stored : d.records) {
    ASSERT_EQ(stored.offset, at);
    if (isOldFormat(bytes)) {
      at += kOldNameHeaderSize + stored.record.name.size();
      continue;
    }
    const std::string again = stored.type == RecordType::Removed ? encodeRemovalRecord(stored.record.document)
                                                                : encodeDocumentRecord(stored.record);
    ASSERT_EQ(bytes.substr(at, again.size()), again);
    at += again.size();
  }
  ASSERT_EQ(d.read.wholeEnd, at);
  if (d.read.damage) {
    EXPECT_EQ(d.read.damage->offset, at);
    EXPECT_EQ(d.read.tornBytes, 0);
  } else {
    EXPECT_EQ(at + d.read.tornBytes, static_cast<int64_t>(bytes.size()));
  }
}

TEST(DocRecordCodec, RandomBytesCutsAndFlipsAreReadWithinTheFile) {
  std::mt19937 random(11);
  const std::string whole = SmallFile().bytes() + SmallFile().bytes().substr(kDocRecordsMagic.size());
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = whole.substr(0, random() % (whole.size() + 1));
    for (unsigned flips = random() % 4; flips > 0 && !bytes.empty(); --flips)
      bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
    if (round % 3 == 0) {  // random bytes after the magic, or with none
      bytes = round % 2 ? std::string(kDocRecordsMagic) : std::string();
      for (unsigned n = random() % 80; n > 0; --n) bytes.push_back(static_cast<char>(random()));
    }
    // On the heap, exactly as long, so that the sanitizer sees any read past the end.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    expectConsistent(std::string_view(exact.data(), exact.size()));
    if (::testing::Test::HasFailure()) FAIL() << "round " << round;
  }
}

// A salvage reads on past damage: every record whole after it is found by its checksum, and only
// the damaged bytes (or a torn tail) are unread.
TEST(DocRecordSalvage, ReadsEveryWholeRecordAroundTheDamage) {
  const SmallFile small;
  const std::vector<int64_t> at = small.starts();
  const std::vector<StoredRecord> all = small.stored();
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<StoredRecord> read;
    std::vector<UnreadBytes> unread;
  };
  std::string middleFlipped = small.bytes(), firstFlipped = small.bytes();
  middleFlipped[at[1] + 9] ^= 1;  // the Removed record's document
  firstFlipped[at[0] + 20] ^= 1;  // a fact of the first Document record
  const Case cases[] = {
      {"whole", small.bytes(), all, {}},
      {"a flip in the middle record", middleFlipped, {all[0], all[2]}, {{at[1], at[2] - at[1]}}},
      {"a flip in the first record", firstFlipped, {all[1], all[2]}, {{at[0], at[1] - at[0]}}},
      {"a torn tail", small.bytes().substr(0, at[3] - 5), {all[0], all[1]}, {{at[2], at[3] - 5 - at[2]}}},
      {"the old format, damaged", oldRecord(4, "a") + std::string(8, '\xff'),
       {{0, RecordType::Document, {4, {}, "a"}}}, {{9, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StoredRecord> read;
    const std::vector<UnreadBytes> unread =
        salvageDocNames(c.bytes, [&](const StoredRecord& stored) { read.push_back(stored); });
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(unread, c.unread);
  }
}

}  // namespace
}  // namespace ftindex
