#include "db/parms.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "db/database.h"
#include "util/dirlock.h"
#include "util/directory.h"
#include "util/file.h"

namespace ftindex {
namespace {

// What names the word format after the numbers.
constexpr std::string_view kWordsItem = "words=";

// A parameter file is a few bytes; more than this is not read.
constexpr size_t kMaxParmsBytes = 1 << 20;

// The first kMaxParmsBytes of `file`, read a small piece at a time: a buffer of the whole limit
// would cost more than the rest of opening a database.
std::string readUpToLimit(const io::File& file) {
  std::string text;
  char piece[4096];
  while (text.size() < kMaxParmsBytes) {
    const size_t wanted = std::min(sizeof piece, kMaxParmsBytes - text.size());
    const size_t got = file.readAt(static_cast<int64_t>(text.size()), piece, wanted);
    text.append(piece, got);
    if (got < wanted) break;  // the end of the file
  }
  return text;
}

// The first run of characters that are not white space in `text`, or nothing.
std::string_view firstWord(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto start = std::find_if_not(text.begin(), text.end(), blank);
  return std::string_view(start, std::find_if(start, text.end(), blank));
}

// Growth factor `gf` violates the bound `violated`.
Status growthFactorViolates(double gf, Status::Condition violated) {
  return Status::invalid(violated, Status::Facts{.detail = growthFactorText(gf)});
}

}  // namespace

Result<Parms> parseParms(std::string_view text) {
  const std::string s(text);  // strtol and sscanf need a terminator
  const char* start = s.c_str();
  char* afterSize;
  const long size = std::strtol(start, &afterSize, 10);  // as %d: white space, a sign, digits
  double gf;
  int afterGrowthFactor = 0;
  if (afterSize == start || std::sscanf(afterSize, "%lf%n", &gf, &afterGrowthFactor) != 1)
    return Status::invalid(Status::Condition::ParmsUnreadable);
  if (size < kMinPageSize) return Status::invalid(Status::Condition::PageSizeTooSmall, Status::Facts{.number = kMinPageSize});
  if (size > kMaxPageSize) return Status::invalid(Status::Condition::PageSizeTooLarge, Status::Facts{.number = kMaxPageSize});
  if (!(gf >= 1.5)) return growthFactorViolates(gf, Status::Condition::GrowthFactorTooSmall);
  if (gf > kMaxGrowthFactor) return growthFactorViolates(gf, Status::Condition::GrowthFactorTooLarge);
  const std::string_view third = firstWord(std::string_view(afterSize + afterGrowthFactor));
  const bool named = third.starts_with(kWordsItem);
  const std::string_view name = named ? third.substr(kWordsItem.size()) : std::string_view();
  const std::optional<WordFormat> words = named ? wordFormatNamed(name) : WordFormat::Letters;
  if (!words)
    return Status::invalid(Status::Condition::UnknownWordFormat, Status::Facts{.detail = std::string(name.substr(0, 64))});
  return Parms{static_cast<int>(size), gf, buildListSize(gf), *words, named};
}

std::string parmsText(int pageSize, double gf, WordFormat words) {
  std::string text = std::to_string(pageSize) + " " + growthFactorText(gf);
  if (words != WordFormat::Letters) text += " " + std::string(kWordsItem) + std::string(wordFormatName(words));
  return text + "\n";
}

std::string growthFactorText(double gf) {
  char number[64];
  return std::string(number, std::to_chars(number, number + sizeof number, gf).ptr);
}

Result<Parms> readParms(const std::string& dir) {
  const std::optional<io::Directory> at = io::Directory::open(dir);
  std::optional<io::File> file = at ? at->openEntry(PARMSFILE, io::File::Mode::ReadOnly) : std::nullopt;
  if (!file && errno == ELOOP) return io::symbolicLink(at->pathOf(PARMSFILE));
  if (!file) return Status::notFound(Status::Condition::ParmsNotFound);
  std::string text;
  Status read = statusOf([&] { text = readUpToLimit(*file); });
  if (!read.ok()) return read;
  return parseParms(text);
}

Status writeParms(const std::string& dir, const std::string& text) {
  const std::string partial = std::string(PARMSFILE) + ".new";
  return statusOf([&] {
    const std::optional<io::Directory> at = io::Directory::open(dir);
    if (!at) io::failed(Status::Action::Open, io::directoryName(dir));
    at->removeEntry(partial);
    std::optional<io::File> file = at->openEntry(partial, io::File::Mode::CreateNew);
    if (!file) raise(io::entryFailure(Status::Action::Create, at->pathOf(PARMSFILE), errno));
    try {
      file->writeAt(0, text.data(), text.size());
    } catch (const StatusError&) {
      at->removeEntry(partial);
      throw;
    }
    file->close();
    if (!at->renameEntry(partial, PARMSFILE)) io::failed(Status::Action::Create, at->pathOf(PARMSFILE));
  });
}

}  // namespace ftindex
