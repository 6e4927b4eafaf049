#include "exclude.h"

#include <algorithm>
#include <optional>

namespace ftindex::tool {
namespace {

// One element of a glob: a character, or a wildcard.
struct GlobToken {
  enum class Kind { Character, AnyOne, Class, Star, DoubleStar } kind;
  char character = 0;             // for Character
  std::string_view members = {};  // for Class: what stands between its brackets, negation left out
  bool negated = false;
};

// The class `members` ("a-z_", "]x") holds `c`.
bool classHolds(std::string_view members, char c) {
  const auto byte = [](char x) { return static_cast<unsigned char>(x); };
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 2 < members.size() && members[i + 1] == '-') {
      if (byte(members[i]) <= byte(c) && byte(c) <= byte(members[i + 2])) return true;
      i += 2;
    } else if (members[i] == c) {
      return true;
    }
  }
  return false;
}

bool tokenMatches(const GlobToken& token, char c) {
  switch (token.kind) {
    case GlobToken::Kind::Character:
      return token.character == c;
    case GlobToken::Kind::AnyOne:
      return c != '/';
    case GlobToken::Kind::Class:
      return c != '/' && classHolds(token.members, c) != token.negated;
    case GlobToken::Kind::Star:
    case GlobToken::Kind::DoubleStar:
      break;
  }
  return false;
}

// The class that opens at `glob[at]` ('['), and where the glob goes on after it; nullopt when no
// ']' closes it.
std::optional<std::pair<GlobToken, size_t>> classAt(std::string_view glob, size_t at) {
  size_t first = at + 1;
  const bool negated = first < glob.size() && (glob[first] == '!' || glob[first] == '^');
  if (negated) ++first;
  const size_t close = glob.find(']', first + 1);  // a ']' first is a member
  if (first >= glob.size() || close == std::string_view::npos) return std::nullopt;
  const GlobToken token{
      .kind = GlobToken::Kind::Class, .members = glob.substr(first, close - first), .negated = negated};
  return std::pair{token, close + 1};
}

std::vector<GlobToken> tokensOf(std::string_view glob) {
  std::vector<GlobToken> tokens;
  for (size_t at = 0; at < glob.size();) {
    const char c = glob[at];
    if (c == '*') {
      const bool twice = at + 1 < glob.size() && glob[at + 1] == '*';
      tokens.push_back({.kind = twice ? GlobToken::Kind::DoubleStar : GlobToken::Kind::Star});
      at += twice ? 2 : 1;
      while (at < glob.size() && glob[at] == '*') ++at;  // more stars say no more than two
    } else if (c == '?') {
      tokens.push_back({.kind = GlobToken::Kind::AnyOne});
      ++at;
    } else if (const auto found = c == '[' ? classAt(glob, at) : std::nullopt) {
      tokens.push_back(found->first);
      at = found->second;
    } else {
      const bool escaped = c == '\\' && at + 1 < glob.size();
      tokens.push_back({.kind = GlobToken::Kind::Character, .character = glob[at + (escaped ? 1 : 0)]});
      at += escaped ? 2 : 1;
    }
  }
  return tokens;
}

}  // namespace

// By the table of which tails of `text` the tails of the glob match, from the last token back:
// time and room in the product of their lengths, whatever the stars.
bool globMatches(std::string_view glob, std::string_view text) {
  const std::vector<GlobToken> tokens = tokensOf(glob);
  // after[j]: the tokens after the current one match text from j on.
  std::vector<char> after(text.size() + 1, 0), here(text.size() + 1, 0);
  after[text.size()] = 1;
  for (size_t t = tokens.size(); t-- > 0;) {
    const GlobToken& token = tokens[t];
    const bool star = token.kind == GlobToken::Kind::Star || token.kind == GlobToken::Kind::DoubleStar;
    for (size_t j = text.size() + 1; j-- > 0;) {
      if (star) {
        const bool more = j < text.size() && (token.kind == GlobToken::Kind::DoubleStar || text[j] != '/');
        here[j] = after[j] || (more && here[j + 1]);
      } else {
        here[j] = j < text.size() && tokenMatches(token, text[j]) && after[j + 1];
      }
    }
    std::swap(after, here);
  }
  return after[0];
}

ExcludePattern::ExcludePattern(std::string_view pattern) {
  directoriesOnly_ = pattern.size() > 1 && pattern.ends_with('/');
  if (directoriesOnly_) pattern.remove_suffix(1);
  wholePath_ = pattern.find('/') != std::string_view::npos;
  if (pattern.starts_with('/')) pattern.remove_prefix(1);
  glob_ = pattern;
}

bool ExcludePattern::excludes(std::string_view path, bool directory) const {
  if (directoriesOnly_ && !directory) return false;
  const size_t slash = path.rfind('/');
  return globMatches(glob_, wholePath_ || slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Excludes::Excludes(const std::vector<std::string>& patterns) : patterns_(patterns.begin(), patterns.end()) {}

bool Excludes::excludes(std::string_view path, bool directory) const {
  return std::ranges::any_of(patterns_, [&](const ExcludePattern& p) { return p.excludes(path, directory); });
}

}  // namespace ftindex::tool
