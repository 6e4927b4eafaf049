#include "dirmessages.h"

#include <algorithm>
#include <cctype>

namespace ftindex::tool {
namespace {

constexpr std::string_view kConsolePrefix = "ftindex: ";

bool startsAPath(std::string_view message, size_t at) { return at == 0 || message[at - 1] == ' '; }

bool endsAPath(std::string_view message, size_t end) {
  return end == message.size() || std::string_view("/ :\n").find(message[end]) != std::string_view::npos;
}

// True when `text` stands in `message` at the start of a path, and, when `whole`, as a path or
// the first components of one.
bool holdsPath(std::string_view message, std::string_view text, bool whole) {
  for (size_t at = message.find(text); at != std::string_view::npos; at = message.find(text, at + 1))
    if (startsAPath(message, at) && (!whole || endsAPath(message, at + text.size()))) return true;
  return false;
}

// `word` as a shell reads it back: as it is when it holds only characters no shell takes apart,
// else in single quotes.
std::string shellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_./-+,:@%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "ftindex-tool" with the -C that names `place` as it was given.
std::string toolIn(const Place& place) {
  return place.given.empty() ? "ftindex-tool" : "ftindex-tool -C " + shellWord(place.given);
}

std::string parmsIn(const Place& place) { return place.given.empty() ? "parms" : shellWord(place.given + "/parms"); }

constexpr const char kParmsHolds[] =
    "ftindex-tool: parms holds \"PAGESIZE GROWTHFACTOR\", the page size of the tree and the growth factor of "
    "posting blocks";

}  // namespace

bool namesPlace(std::string_view message, const Place& place) {
  // The core names a file of the database as the directory given, a '/' and the file's name.
  return holdsPath(message, place.resolved, true) ||
         (!place.given.empty() && holdsPath(message, place.given + "/", false));
}

std::string aboutDatabase(std::string_view message, const Place& place) {
  if (message.starts_with(kConsolePrefix)) message.remove_prefix(kConsolePrefix.size());
  std::string said = "ftindex-tool: ";
  if (!namesPlace(message, place)) said += place.shown() + ": ";
  said += message;
  if (said.back() != '\n') said += '\n';
  return said;
}

std::string parmsHelp(const Place& place, Found found) {
  switch (found) {
    case Found::NoDirectory:
      return "ftindex-tool: the directory " + place.shown() +
             " does not exist; to make it with a new database: " + toolIn(place) + " add PATH...\n";
    case Found::NoDatabase:
      return std::string(kParmsHolds) + "; to make a new database there: " + toolIn(place) +
             " add [--parms \"256 1.5\"] PATH...\n";
    case Found::DatabaseFiles:
      return std::string(kParmsHolds) + "; its files need the ones they were made with, such as: echo '256 1.5' > " +
             parmsIn(place) + "\n";
  }
  return "";
}

}  // namespace ftindex::tool
