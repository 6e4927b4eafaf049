#include "extract/manpage.h"
#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace ftindex {
namespace {

// How far a page's first request may lie from its start (generated preambles are long).
constexpr size_t kPreambleLimit = 64 * 1024;
// The strings a page may define, and the length of each kept: a string that names itself twice
// doubles at each definition, so its value is cut.
constexpr size_t kMaxStrings = 512;
constexpr size_t kMaxStringLength = 64;
constexpr size_t kMaxTranslations = 32;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isControl(char c) { return c == '.' || c == '\''; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The length of the UTF-8 character that starts at `at` (1 for a byte that starts none), never
// past the end.
size_t characterLength(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  size_t n = 1;
  while (n < length && at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Appends the character an escape names by its number: a space for a control character or a
// number that is no character.
void appendNumbered(std::string& out, uint32_t code) {
  if (code < 0x20 || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
    out += ' ';
  else
    appendUtf8(out, code);
}

// The special characters of groff_char(7) that pages use, as a terminal shows them.
constexpr std::pair<std::string_view, std::string_view> kNamedCharacters[] = {
    {"!=", "≠"}, {"**", "∗"},  {"*A", "Α"}, {"*B", "Β"}, {"*D", "Δ"}, {"*G", "Γ"}, {"*L", "Λ"}, {"*O", "Ο"},
    {"*P", "Π"}, {"*S", "Σ"},  {"*W", "Ω"}, {"*a", "α"}, {"*b", "β"}, {"*c", "ξ"}, {"*d", "δ"}, {"*e", "ε"},
    {"*f", "φ"}, {"*g", "γ"},  {"*h", "θ"}, {"*i", "ι"}, {"*k", "κ"}, {"*l", "λ"}, {"*m", "μ"}, {"*n", "ν"},
    {"*o", "ο"}, {"*p", "π"},  {"*q", "ψ"}, {"*r", "ρ"}, {"*s", "σ"}, {"*t", "τ"}, {"*u", "υ"}, {"*w", "ω"},
    {"*x", "χ"}, {"*y", "η"},  {"*z", "ζ"}, {"+-", "±"}, {",C", "Ç"}, {",c", "ç"}, {"->", "→"}, {"-D", "Ð"},
    {"/L", "Ł"}, {"/O", "Ø"},  {"/l", "ł"}, {"/o", "ø"}, {"12", "½"}, {"14", "¼"}, {"34", "¾"}, {":A", "Ä"},
    {":E", "Ë"}, {":I", "Ï"},  {":O", "Ö"}, {":U", "Ü"}, {":a", "ä"}, {":e", "ë"}, {":i", "ï"}, {":o", "ö"},
    {":u", "ü"}, {":y", "ÿ"},  {"<-", "←"}, {"<=", "≤"}, {"<>", "↔"}, {"==", "≡"}, {">=", "≥"}, {"AE", "Æ"},
    {"Do", "$"}, {"Eu", "€"},  {"Fc", "»"}, {"Fi", "ffi"}, {"Fl", "ffl"}, {"Fo", "«"}, {"OE", "Œ"}, {"Po", "£"},
    {"S1", "¹"}, {"S2", "²"},  {"S3", "³"}, {"Sd", "ð"}, {"TP", "Þ"}, {"Tp", "þ"}, {"Ye", "¥"}, {"^A", "Â"},
    {"^E", "Ê"}, {"^I", "Î"},  {"^O", "Ô"}, {"^U", "Û"}, {"^a", "â"}, {"^e", "ê"}, {"^i", "î"}, {"^o", "ô"},
    {"^u", "û"}, {"`A", "À"},  {"`E", "È"}, {"`I", "Ì"}, {"`O", "Ò"}, {"`U", "Ù"}, {"`a", "à"}, {"`e", "è"},
    {"`i", "ì"}, {"`o", "ò"},  {"`u", "ù"}, {"a\"", "˝"}, {"a-", "¯"}, {"aa", "´"}, {"ae", "æ"}, {"ah", "ˇ"},
    {"ao", "˚"}, {"aq", "'"},  {"at", "@"}, {"ba", "|"}, {"bq", "‚"}, {"br", "│"}, {"bu", "·"}, {"bv", "|"},
    {"ca", "∩"}, {"ci", "○"},  {"co", "©"}, {"cq", "’"}, {"ct", "¢"}, {"cu", "∪"}, {"dA", "⇓"}, {"da", "↓"},
    {"dd", "‡"}, {"de", "°"},  {"dg", "†"}, {"di", "÷"}, {"dq", "\""}, {"em", "—"}, {"en", "–"}, {"es", "∅"},
    {"eu", "€"}, {"fa", "∀"},  {"fc", "›"}, {"ff", "ff"}, {"fi", "fi"}, {"fl", "fl"}, {"fm", "′"}, {"fo", "‹"},
    {"ga", "`"}, {"ha", "^"},  {"hA", "⇔"}, {"hy", "-"}, {"if", "∞"}, {"is", "∫"}, {"lA", "⇐"}, {"lB", "["},
    {"lC", "{"}, {"la", "⟨"},  {"lh", "☜"}, {"lq", "“"}, {"mi", "-"}, {"mo", "∈"}, {"mu", "×"}, {"no", "¬"},
    {"oA", "Å"}, {"oa", "å"},  {"oe", "œ"}, {"oq", "‘"}, {"or", "|"}, {"pl", "+"}, {"ps", "¶"}, {"r!", "¡"},
    {"r?", "¿"}, {"rA", "⇒"},  {"rB", "]"}, {"rC", "}"}, {"ra", "⟩"}, {"rg", "®"}, {"rh", "☞"}, {"rq", "”"},
    {"rs", "\\"}, {"sc", "§"}, {"sd", "″"}, {"sh", "#"}, {"sl", "/"}, {"sq", "□"}, {"sr", "√"}, {"ss", "ß"},
    {"te", "∃"}, {"ti", "~"},  {"tm", "™"}, {"tno", "¬"}, {"uA", "⇑"}, {"ua", "↑"}, {"ul", "_"}, {"~N", "Ñ"},
    {"~a", "ã"}, {"~n", "ñ"},  {"~o", "õ"}, {"~~", "≈"}, {"'A", "Á"}, {"'E", "É"}, {"'I", "Í"}, {"'O", "Ó"},
    {"'U", "Ú"}, {"'Y", "Ý"},  {"'a", "á"}, {"'c", "ć"}, {"'e", "é"}, {"'i", "í"}, {"'o", "ó"}, {"'u", "ú"},
    {"'y", "ý"}, {"u2014", "—"},
};

// The strings man(7) and mdoc(7) define.
constexpr std::pair<std::string_view, std::string_view> kPredefinedStrings[] = {
    {"Am", "&"}, {"Aq", "'"}, {"Ba", "|"}, {"Ge", "≥"}, {"Gt", ">"}, {"If", "∞"}, {"Le", "≤"},
    {"Lq", "“"}, {"Lt", "<"}, {"Na", "NaN"}, {"Ne", "≠"}, {"Pi", "π"}, {"Pm", "±"}, {"R", "®"},
    {"Rq", "”"}, {"S", ""}, {"Tm", "™"}, {"lq", "“"}, {"q", "\""}, {"rq", "”"},
};

template <size_t N>
std::string_view lookUp(const std::pair<std::string_view, std::string_view> (&table)[N], std::string_view name) {
  for (const auto& [key, value] : table)
    if (key == name) return value;
  return {};
}

// What a page defines as it is read: its strings and its character translations.
struct Definitions {
  std::map<std::string, std::string, std::less<>> strings;
  std::vector<std::pair<std::string, std::string>> translations;
};

std::string_view stringValue(const Definitions& defined, std::string_view name) {
  if (const auto found = defined.strings.find(name); found != defined.strings.end()) return found->second;
  return lookUp(kPredefinedStrings, name);
}

// The decoded text of a line of troff, and whether it ends by joining the next (\c).
struct Decoded {
  std::string text;
  bool joinsNext = false;
};

// Reads troff's escapes from a line: `at` is just past a backslash.
class EscapeReader {
 public:
  EscapeReader(std::string_view line, const Definitions& defined) : line_(line), defined_(defined) {}

  Decoded decode() {
    Decoded decoded;
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c != '\\') {
        const size_t length = characterLength(line_, at_);
        decoded.text.append(line_.substr(at_, length));
        at_ += length;
        decoded.joinsNext = false;
        continue;
      }
      ++at_;
      if (at_ >= line_.size()) break;
      const size_t before = decoded.text.size();
      if (!escape(decoded)) break;
      if (decoded.text.size() != before) decoded.joinsNext = false;
    }
    return decoded;
  }

 private:
  // A name after an escape: one character, "(xx", or "[name]" (to the line's end unterminated).
  std::string_view name() {
    if (at_ >= line_.size()) return {};
    if (line_[at_] == '(') {
      const size_t from = at_ + 1;
      size_t end = from;
      for (int k = 0; k < 2 && end < line_.size(); ++k) end += characterLength(line_, end);
      at_ = end;
      return line_.substr(from, end - from);
    }
    if (line_[at_] == '[') {
      const size_t from = at_ + 1;
      const size_t close = line_.find(']', from);
      const size_t end = close == std::string_view::npos ? line_.size() : close;
      at_ = close == std::string_view::npos ? end : end + 1;
      return line_.substr(from, end - from);
    }
    const size_t length = characterLength(line_, at_);
    at_ += length;
    return line_.substr(at_ - length, length);
  }

  // An argument between delimiters, \w'...': what lies between, to the line's end unterminated.
  std::string_view delimited() {
    if (at_ >= line_.size()) return {};
    const char delimiter = line_[at_];
    const size_t from = at_ + 1;
    const size_t close = line_.find(delimiter, from);
    const size_t end = close == std::string_view::npos ? line_.size() : close;
    at_ = close == std::string_view::npos ? end : end + 1;
    return line_.substr(from, end - from);
  }

  // \s's size: \s+N, \s-N, \sN, \s(NN, \s[N], \s'N'.
  void skipSize() {
    if (at_ < line_.size() && (line_[at_] == '+' || line_[at_] == '-')) ++at_;
    if (at_ >= line_.size()) return;
    const char c = line_[at_];
    if (c == '(' || c == '[') {
      name();
    } else if (c == '\'') {
      delimited();
    } else if (c >= '0' && c <= '9') {
      ++at_;
      if (c >= '1' && c <= '3' && at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') ++at_;
    }
  }

  static void appendNamedCharacter(std::string& out, std::string_view name) {
    if (const std::string_view shown = lookUp(kNamedCharacters, name); !shown.empty()) {
      out += shown;
      return;
    }
    // \[u00E9] and \[char233]: a character by its code.
    uint32_t code = 0;
    std::string_view digits;
    int base = 16;
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
      digits = name.substr(1);
    } else if (name.size() > 4 && name.size() <= 10 && name.substr(0, 4) == "char") {
      digits = name.substr(4);
      base = 10;
    }
    if (digits.empty()) return;
    for (const char d : digits) {
      const int value = d >= '0' && d <= '9'   ? d - '0'
                        : d >= 'A' && d <= 'F' ? d - 'A' + 10
                        : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                               : 99;
      if (value >= base) return;
      code = code * base + value;
    }
    appendNumbered(out, code);
  }

  // Decodes the escape at at_ into `decoded`; false when it ends the line's text (a comment).
  bool escape(Decoded& decoded) {
    std::string& out = decoded.text;
    const char c = line_[at_++];
    switch (c) {
      case '"':
      case '#':
        return false;
      case '\\':
      case 'e':
      case 'E':
        out += '\\';
        break;
      case '-':
        out += '-';
        break;
      case '.':
        out += '.';
        break;
      case ' ':
      case '~':
      case '0':
      case 't':
        out += ' ';
        break;
      case '\'':
        out += "´";
        break;
      case '`':
        out += '`';
        break;
      case 'c':
        decoded.joinsNext = true;
        break;
      case '(':
      case '[':
        --at_;
        appendNamedCharacter(out, name());
        break;
      case 'C':
        appendNamedCharacter(out, delimited());
        break;
      case 'N': {
        uint32_t code = 0;
        for (const char d : delimited())
          if (d >= '0' && d <= '9' && code < 0x110000) code = code * 10 + (d - '0');
        appendNumbered(out, code);
        break;
      }
      case '*': {
        std::string_view named = name();
        named = named.substr(0, named.find(' '));  // \*[name arguments]
        out += stringValue(defined_, named);
        break;
      }
      case 'f':
      case 'F':
      case 'g':
      case 'k':
      case 'm':
      case 'M':
      case 'V':
      case 'Y':
      case '$':
        name();
        break;
      case 'n':
        if (at_ < line_.size() && (line_[at_] == '+' || line_[at_] == '-')) ++at_;
        name();
        break;
      case 's':
        skipSize();
        break;
      case 'A':
      case 'b':
      case 'B':
      case 'D':
      case 'h':
      case 'H':
      case 'l':
      case 'L':
      case 'o':
      case 'R':
      case 'S':
      case 'v':
      case 'w':
      case 'x':
      case 'X':
      case 'Z':
        delimited();
        break;
      case '&':
      case '|':
      case '^':
      case ')':
      case '%':
      case ':':
      case '/':
      case ',':
      case '{':
      case '}':
      case 'a':
      case 'd':
      case 'u':
      case 'r':
      case 'p':
      case 'z':
        break;
      default:
        // An escape troff does not know shows its character.
        --at_;
        out.append(line_.substr(at_, characterLength(line_, at_)));
        at_ += characterLength(line_, at_);
        break;
    }
    return true;
  }

  std::string_view line_;
  const Definitions& defined_;
  size_t at_ = 0;
};

Decoded decodeLine(std::string_view line, const Definitions& defined) {
  return EscapeReader(line, defined).decode();
}

// An argument of a request or macro as written, and whether it was quoted (a quoted word is
// never an mdoc macro).
struct Argument {
  std::string text;
  bool quoted = false;
};

// The arguments of a request: words apart by spaces, or "quoted" with "" for a quote; escapes
// are kept for decoding, and a comment (\") ends them.
std::vector<Argument> splitArguments(std::string_view rest) {
  std::vector<Argument> arguments;
  size_t at = 0;
  while (true) {
    while (at < rest.size() && isBlank(rest[at])) ++at;
    if (at >= rest.size() || rest.substr(at, 2) == "\\\"") break;
    Argument argument;
    argument.quoted = rest[at] == '"';
    if (argument.quoted) ++at;
    bool comment = false;
    while (at < rest.size()) {
      const char c = rest[at];
      if (c == '\\') {
        if (rest.substr(at, 2) == "\\\"") {
          comment = true;
          break;
        }
        argument.text.append(rest.substr(at, 2));
        at += 2;
        continue;
      }
      if (argument.quoted && c == '"') {
        if (rest.substr(at, 2) == "\"\"") {
          argument.text += '"';
          at += 2;
          continue;
        }
        ++at;
        break;
      }
      if (!argument.quoted && isBlank(c)) break;
      argument.text += c;
      ++at;
    }
    arguments.push_back(std::move(argument));
    if (comment) break;
  }
  return arguments;
}

// A control line's request name and what follows it.
struct Request {
  std::string_view name;
  std::string_view rest;
};

Request requestOf(std::string_view line) {
  size_t at = 1;
  while (at < line.size() && isBlank(line[at])) ++at;
  size_t end = at;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\\') ++end;
  return {line.substr(at, end - at), line.substr(end)};
}

// Where a collapsed run of blanks goes between the pieces of text put.
enum class Gap { None, Space, Line, Paragraph };

// The text as it is put together, with the first section kept aside for the title.
class Writer {
 public:
  explicit Writer(const Definitions& defined) : defined_(defined) {}

  void gap(Gap g) { pending_ = std::max(pending_, g); }
  void joinNext() { join_ = true; }
  size_t puts() const { return puts_; }

  void put(std::string_view text) {
    if (text.empty()) return;
    if (!out_.empty()) {
      if (pending_ == Gap::Paragraph) out_ += "\n\n";
      if (pending_ == Gap::Line) out_ += '\n';
      if (pending_ == Gap::Space && !join_) out_ += ' ';
    }
    pending_ = Gap::None;
    join_ = false;
    ++puts_;
    if (defined_.translations.empty()) {
      appendShown(text);
    } else {
      appendShown(translated(text));
    }
  }

  // A section heading: the first section's text, up to the second heading, is the title.
  void heading(std::string_view text) {
    gap(Gap::Paragraph);
    if (sections_ == 1) titleEnd_ = out_.size();
    put(text);
    gap(Gap::Line);
    headingDone();
  }
  void headingDone() {
    if (++sections_ == 1) titleStart_ = out_.size();
  }

  std::string title() const {
    if (sections_ == 0) return {};
    const size_t end = sections_ == 1 ? out_.size() : titleEnd_;
    std::string title;
    for (const char c : std::string_view(out_).substr(titleStart_, end - titleStart_)) {
      if (c == ' ' || c == '\n') {
        if (!title.empty() && title.back() != ' ') title += ' ';
      } else {
        title += c;
      }
    }
    if (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
  }

  std::string finish() && { return std::move(out_); }

 private:
  std::string translated(std::string_view text) const {
    std::string result;
    for (size_t at = 0; at < text.size();) {
      const auto match = std::find_if(defined_.translations.begin(), defined_.translations.end(),
                                      [&](const auto& t) { return text.substr(at, t.first.size()) == t.first; });
      if (match == defined_.translations.end()) {
        result += text[at++];
      } else {
        result += match->second;
        at += match->first.size();
      }
    }
    return result;
  }

  // Keeps the bytes but control characters (the TAG among them), which become spaces.
  void appendShown(std::string_view text) {
    for (const char c : text) out_ += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }

  const Definitions& defined_;
  std::string out_;
  Gap pending_ = Gap::None;
  bool join_ = false;
  size_t puts_ = 0;
  int sections_ = 0;
  size_t titleStart_ = 0, titleEnd_ = 0;
};

// The lines of the source, a line ending in an unescaped backslash joined to the next.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

  bool next(std::string& line) {
    if (at_ >= bytes_.size()) return false;
    line.clear();
    while (at_ < bytes_.size()) {
      const size_t end = std::min(bytes_.find('\n', at_), bytes_.size());
      std::string_view piece = bytes_.substr(at_, end - at_);
      at_ = end + 1;
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      size_t backslashes = 0;
      while (backslashes < piece.size() && piece[piece.size() - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        line += piece;
        break;
      }
      piece.remove_suffix(1);
      line += piece;
    }
    return true;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// The length of a conditional's condition at the start of `s`, and whether it is taken: man
// formats for a terminal, so "n" holds and "t" does not; every other condition (a number, a
// comparison of strings, a register's test) is taken as holding.
struct Condition {
  size_t length = 0;
  bool holds = true;
};

Condition conditionOf(std::string_view s) {
  Condition condition;
  size_t at = 0;
  bool negated = false;
  while (at < s.size() && s[at] == '!') {
    negated = !negated;
    ++at;
  }
  const auto atWordEnd = [&](size_t p) { return p >= s.size() || isBlank(s[p]) || s[p] == '\\'; };
  if (at < s.size() && std::string_view("ntoev").find(s[at]) != std::string_view::npos && atWordEnd(at + 1)) {
    condition.holds = s[at] == 'n' || s[at] == 'o';
    ++at;
  } else if (at < s.size() && (s[at] == '\'' || s[at] == '"')) {
    const char delimiter = s[at];
    for (int k = 0; k < 3 && at < s.size(); ++k) {
      const size_t next = s.find(delimiter, at + (k == 0 ? 0 : 1));
      at = next == std::string_view::npos ? s.size() : next + (k == 2 ? 1 : 0);
    }
  } else if (at < s.size() && std::string_view("drcmFS").find(s[at]) != std::string_view::npos && at + 1 < s.size() &&
             isBlank(s[at + 1])) {
    at += 2;
    while (at < s.size() && isBlank(s[at])) ++at;
    while (at < s.size() && !isBlank(s[at])) ++at;
  } else {
    int depth = 0;
    while (at < s.size() && (depth > 0 || !isBlank(s[at]))) {
      if (s[at] == '(') ++depth;
      if (s[at] == ')') --depth;
      at += s[at] == '\\' ? 2 : 1;
    }
  }
  condition.length = std::min(at, s.size());
  condition.holds = condition.holds != negated;
  return condition;
}

// How a line's braces \{ and \} change the depth of a conditional's block.
int braceBalance(std::string_view line) {
  int balance = 0;
  for (size_t at = 0; at + 1 < line.size(); ++at) {
    if (line[at] != '\\') continue;
    if (line[at + 1] == '{') ++balance;
    if (line[at + 1] == '}') --balance;
    ++at;
  }
  return balance;
}

// The manual's name a page's section has when its .TH or .Dt does not give one.
std::string_view manualOfSection(std::string_view section) {
  static constexpr std::string_view kManuals[] = {"",
                                                  "General Commands Manual",
                                                  "System Calls Manual",
                                                  "Library Functions Manual",
                                                  "Kernel Interfaces Manual",
                                                  "File Formats Manual",
                                                  "Games Manual",
                                                  "Miscellaneous Information Manual",
                                                  "System Manager's Manual",
                                                  "Kernel Developer's Manual"};
  if (section.empty() || section[0] < '1' || section[0] > '9') return {};
  return kManuals[section[0] - '0'];
}

bool isMdocPunctuation(std::string_view token) {
  return token.size() == 1 && std::string_view(".,:;)]?!").find(token[0]) != std::string_view::npos;
}
bool isMdocOpening(std::string_view token) { return token == "(" || token == "["; }

// The mdoc macros that show their arguments, and the enclosures with what they open and close.
constexpr std::string_view kMdocTextMacros[] = {
    "%A", "%B", "%C", "%D", "%I", "%J", "%N", "%O", "%P", "%Q", "%R", "%T", "%U", "%V", "Ad", "An",
    "Cd", "Cm", "Dv", "Em", "Er", "Es", "Ev", "Fa", "Fd", "Fr", "Ft", "Ic", "Li", "Lk", "Ms", "Mt",
    "No", "Pa", "Sx", "Sy", "Tn", "Va", "Vt", "Ot", "Hf", "Bf", "Ef", "Bk", "Ek", "Db", "Tg"};
struct Enclosure {
  std::string_view macro, opens, closes;
};
constexpr Enclosure kEnclosures[] = {{"Aq", "⟨", "⟩"}, {"Bq", "[", "]"}, {"Brq", "{", "}"}, {"Dq", "“", "”"},
                                     {"Op", "[", "]"}, {"Pq", "(", ")"}, {"Ql", "‘", "’"}, {"Qq", "\"", "\""},
                                     {"Sq", "‘", "’"}};
constexpr std::pair<std::string_view, std::string_view> kOpeners[] = {
    {"Ao", "⟨"}, {"Bo", "["}, {"Bro", "{"}, {"Do", "“"}, {"Oo", "["}, {"Po", "("}, {"Qo", "\""}, {"So", "‘"}};
constexpr std::pair<std::string_view, std::string_view> kClosers[] = {
    {"Ac", "⟩"}, {"Bc", "]"}, {"Brc", "}"}, {"Dc", "”"}, {"Oc", "]"}, {"Pc", ")"}, {"Qc", "\""}, {"Sc", "’"}};
constexpr std::pair<std::string_view, std::string_view> kSystems[] = {
    {"Bsx", "BSD/OS"}, {"Dx", "DragonFly"}, {"Fx", "FreeBSD"}, {"Nx", "NetBSD"}, {"Ox", "OpenBSD"}, {"Ux", "UNIX"}};
constexpr std::pair<std::string_view, std::string_view> kStandards[] = {
    {"-ansiC", "ANSI X3.159-1989 (“ANSI C89”)"},
    {"-isoC", "ISO/IEC 9899:1990 (“ISO C90”)"},
    {"-isoC-99", "ISO/IEC 9899:1999 (“ISO C99”)"},
    {"-isoC-2011", "ISO/IEC 9899:2011 (“ISO C11”)"},
    {"-p1003.1", "IEEE Std 1003.1 (“POSIX.1”)"},
    {"-p1003.1-2001", "IEEE Std 1003.1-2001 (“POSIX.1”)"},
    {"-p1003.1-2004", "IEEE Std 1003.1-2004 (“POSIX.1”)"},
    {"-p1003.1-2008", "IEEE Std 1003.1-2008 (“POSIX.1”)"},
    {"-p1003.2", "IEEE Std 1003.2 (“POSIX.2”)"},
    {"-susv2", "Single UNIX, version 2 (“SUSv2”)"},
    {"-susv3", "Single UNIX, version 3 (“SUSv3”)"},
    {"-susv4", "Single UNIX, version 4 (“SUSv4”)"},
    {"-xpg4", "X/Open Portability Guide Issue 4 (“XPG4”)"},
    {"-xpg4.2", "X/Open Portability Guide Issue 4, Version 2 (“XPG4.2”)"},
};
constexpr std::string_view kMdocOtherMacros[] = {
    "Ap", "Ar", "At", "Bd", "Bl", "Bt", "Bx", "D1", "Dd", "Dl", "Dt", "Ec", "Ed", "El", "Eo", "Ex", "Fc", "Fl",
    "Fn", "Fo", "In", "It", "Lb", "Lp", "Nd", "Nm", "Ns", "Os", "Pf", "Pp", "Re", "Rs", "Rv", "Sh", "Sm", "Ss",
    "St", "Ta", "Ud", "Xc", "Xo", "Xr"};

template <size_t N>
bool contains(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isMdocMacro(std::string_view name) {
  return contains(kMdocTextMacros, name) || contains(kMdocOtherMacros, name) ||
         std::any_of(std::begin(kEnclosures), std::end(kEnclosures), [&](const auto& e) { return e.macro == name; }) ||
         !lookUp(kOpeners, name).empty() || !lookUp(kClosers, name).empty() || !lookUp(kSystems, name).empty();
}

// The text of one mdoc line, its words spaced as mdoc spaces them.
class MdocLine {
 public:
  explicit MdocLine(bool spacing) : spacing_(spacing) {}

  void word(std::string_view text) {
    if (text.empty()) return;
    if (!text_.empty() && !glue_ && spacing_) text_ += ' ';
    if (text_.empty() && glue_) startsGlued_ = true;
    text_ += text;
    glue_ = false;
  }
  void attach(std::string_view text) {
    if (text_.empty()) startsGlued_ = true;
    text_ += text;
    glue_ = false;
  }
  void glue() { glue_ = true; }
  // A word of the text: punctuation clings to what is before or after it.
  void token(std::string_view text) {
    if (isMdocPunctuation(text)) {
      attach(text);
    } else if (isMdocOpening(text)) {
      word(text);
      glue();
    } else {
      word(text);
    }
  }
  void open(std::string_view opens, std::string_view closes) {
    word(opens);
    glue();
    closers_.push_back(closes);
  }
  void closeAll() {
    while (!closers_.empty()) {
      attach(closers_.back());
      closers_.pop_back();
    }
  }

  const std::string& text() const { return text_; }
  bool endsGlued() const { return glue_; }
  bool startsGlued() const { return startsGlued_; }

 private:
  std::string text_;
  std::vector<std::string_view> closers_;
  bool glue_ = false, spacing_ = true, startsGlued_ = false;
};

class PageReader {
 public:
  explicit PageReader(std::string_view bytes) : bytes_(bytes), writer_(defined_) {}

  ManPageText read() {
    ManPageText page;
    if (const std::string target = linkTarget(bytes_); !target.empty()) {
      page.includes = target;
      return page;
    }
    LineReader lines(bytes_);
    std::string line;
    while (lines.next(line)) readLine(line);
    if (!footer_.empty()) {
      writer_.gap(Gap::Paragraph);
      writer_.put(footer_);
    }
    page.title = writer_.title();
    page.text = std::move(writer_).finish();
    return page;
  }

  // The path of a page that is ".so path" alone (beside blanks and comments), else empty.
  static std::string linkTarget(std::string_view bytes) {
    LineReader lines(bytes);
    std::string line, target;
    while (lines.next(line)) {
      const std::string_view text = trimmed(line);
      if (text.empty() || isComment(text)) continue;
      if (!target.empty() || !isControl(text[0])) return {};
      const Request request = requestOf(text);
      const std::vector<Argument> arguments = splitArguments(request.rest);
      if (request.name != "so" || arguments.size() != 1) return {};
      target = arguments[0].text;
    }
    return target;
  }

  static bool isComment(std::string_view line) {
    return line == "." || line == "'" || line.substr(0, 3) == ".\\\"" || line.substr(0, 3) == "'\\\"" ||
           line.substr(0, 2) == "\\\"";
  }

 private:
  void readLine(std::string_view line) {
    if (!blockEnd_.empty()) {
      if (endsBlock(line)) blockEnd_.clear();
      return;
    }
    if (skippedDepth_ > 0) {
      skippedDepth_ += braceBalance(line);
      return;
    }
    if (table_ == Table::Options || table_ == Table::Format) {
      tableLayout(trimmed(line));
      return;
    }
    const size_t putsBefore = writer_.puts();
    // A conditional's text is read as a line of its own, so conditionals nest: each round
    // takes off one, and the line gets shorter each time.
    while (!line.empty() && isControl(line[0])) {
      const Request request = requestOf(line);
      if (request.name != "if" && request.name != "ie" && request.name != "el") break;
      std::string_view body = request.rest;
      while (!body.empty() && isBlank(body.front())) body.remove_prefix(1);
      bool holds = !lastConditionHeld_;
      if (request.name != "el") {
        const Condition condition = conditionOf(body);
        holds = condition.holds;
        body.remove_prefix(condition.length);
        if (request.name == "ie") lastConditionHeld_ = holds;
      }
      while (!body.empty() && isBlank(body.front())) body.remove_prefix(1);
      if (!holds) {
        skippedDepth_ = std::max(0, braceBalance(body));
        return;
      }
      if (body.substr(0, 2) == "\\{") body.remove_prefix(2);
      while (!body.empty() && isBlank(body.front())) body.remove_prefix(1);
      if (body.empty()) return;
      line = body;
    }
    if (!line.empty() && isControl(line[0])) {
      const Request request = requestOf(line);
      request_(request.name, request.rest);
    } else if (table_ == Table::Data) {
      tableRow(line);
    } else {
      textLine(line);
    }
    if (afterNextLine_ != After::Nothing && writer_.puts() != putsBefore) finishTrap();
  }

  bool endsBlock(std::string_view line) const {
    return !line.empty() && isControl(line[0]) && requestOf(line).name == blockEnd_;
  }

  // A tbl(1) table between .TS and .TE: its options and its format lines show nothing, its rows
  // their cells.
  enum class Table { None, Options, Format, Data };
  void tableLayout(std::string_view line) {
    if (table_ == Table::Options) {
      table_ = Table::Format;
      if (!line.empty() && line.back() == ';') {
        const size_t tab = line.find("tab(");
        if (tab != std::string_view::npos && tab + 4 < line.size()) tableTab_ = line[tab + 4];
        return;
      }
    }
    if (!line.empty() && line.back() == '.') table_ = Table::Data;
  }

  void tableRow(std::string_view line) {
    std::string row;
    size_t from = 0;
    while (from <= line.size()) {
      const size_t end = std::min(line.find(tableTab_, from), line.size());
      std::string_view cell = trimmed(line.substr(from, end - from));
      if (cell.substr(0, 2) == "T}") cell.remove_prefix(2);
      if (cell != "T{" && cell != "_" && cell != "=" && cell != "\\_") row += std::string(cell) + ' ';
      from = end + 1;
    }
    writer_.gap(Gap::Line);
    putDecoded(row);
  }

  enum class After { Nothing, Tag, Heading };
  void finishTrap() {
    if (afterNextLine_ == After::Heading) {
      writer_.gap(Gap::Line);
      writer_.headingDone();
    } else {
      writer_.gap(Gap::Line);
    }
    afterNextLine_ = After::Nothing;
  }

  void textLine(std::string_view line) {
    if (trimmed(line).empty()) {
      writer_.gap(nofill_ ? Gap::Line : Gap::Paragraph);
      if (nofill_) writer_.put(" ");
      return;
    }
    if (isBlank(line[0])) writer_.gap(Gap::Line);
    putDecoded(line);
  }

  void putDecoded(std::string_view source) {
    const Decoded decoded = decodeLine(source, defined_);
    writer_.gap(nofill_ ? Gap::Line : Gap::Space);
    writer_.put(decoded.text);
    if (decoded.joinsNext) writer_.joinNext();
  }

  std::string decoded(std::string_view source) const { return decodeLine(source, defined_).text; }

  // The arguments decoded and joined, with a space between them or none.
  std::string joined(const std::vector<Argument>& arguments, std::string_view between, size_t from = 0) const {
    std::string text;
    for (size_t k = from; k < arguments.size(); ++k) {
      if (k > from) text += between;
      text += decoded(arguments[k].text);
    }
    return text;
  }

  void putText(const std::string& text) {
    writer_.gap(nofill_ ? Gap::Line : Gap::Space);
    writer_.put(text);
  }

  void request_(std::string_view name, std::string_view rest) {
    if (name.empty()) return;
    if (name == "ds" || name == "as" || name == "ds1" || name == "as1") {
      defineString(name[0] == 'a', rest);
      return;
    }
    const std::vector<Argument> arguments = splitArguments(rest);
    if (manRequest(name, arguments)) return;
    if (isMdocMacro(name)) mdocLine(name, arguments);
    // Any other request or macro makes no text: a page's own macros are not expanded.
  }

  bool manRequest(std::string_view name, const std::vector<Argument>& arguments) {
    if (name == "B" || name == "I" || name == "SM" || name == "SB") {
      if (!arguments.empty()) putText(joined(arguments, " "));
    } else if (name == "BI" || name == "BR" || name == "IB" || name == "IR" || name == "RB" || name == "RI") {
      putText(joined(arguments, ""));
    } else if (name == "SH" || name == "SS") {
      if (arguments.empty()) {
        writer_.gap(Gap::Paragraph);
        afterNextLine_ = After::Heading;
        if (name == "SH") writer_.heading("");
      } else {
        writer_.heading(joined(arguments, " "));
      }
      nofill_ = false;
    } else if (name == "TP" || name == "TQ") {
      writer_.gap(name == "TP" ? Gap::Paragraph : Gap::Line);
      afterNextLine_ = After::Tag;
    } else if (name == "IP") {
      writer_.gap(Gap::Paragraph);
      if (!arguments.empty()) putText(decoded(arguments[0].text));
    } else if (name == "PP" || name == "LP" || name == "P" || name == "HP" || name == "sp" || name == "ns") {
      writer_.gap(Gap::Paragraph);
    } else if (name == "br" || name == "RS" || name == "RE" || name == "ti" || name == "bp" || name == "in") {
      writer_.gap(Gap::Line);
    } else if (name == "nf" || name == "EX") {
      writer_.gap(Gap::Line);
      nofill_ = true;
    } else if (name == "fi" || name == "EE") {
      writer_.gap(Gap::Line);
      nofill_ = false;
    } else if (name == "TH") {
      header(arguments);
    } else if (name == "UR" || name == "MT") {
      link_ = arguments.empty() ? std::string() : decoded(arguments[0].text);
    } else if (name == "UE" || name == "ME") {
      if (!link_.empty()) putText("⟨" + link_ + "⟩" + joined(arguments, ""));
      link_.clear();
    } else if (name == "TS") {
      writer_.gap(Gap::Paragraph);
      table_ = Table::Options;
      tableTab_ = '\t';
    } else if (name == "T&") {
      table_ = Table::Format;
    } else if (name == "TE") {
      writer_.gap(Gap::Paragraph);
      table_ = Table::None;
    } else if (name == "URL" || name == "MTO") {
      // The links of groff's www macros: the text, then the address.
      if (!arguments.empty())
        putText(joined(arguments, " ", 1) + (arguments.size() > 1 ? " <" : "<") + decoded(arguments[0].text) + ">");
    } else if (name == "SY") {
      writer_.gap(Gap::Paragraph);
      putText(joined(arguments, " "));
    } else if (name == "OP") {
      putText("[" + joined(arguments, " ") + "]");
    } else if (name == "tr") {
      if (!arguments.empty()) translate(decoded(arguments[0].text));
    } else if (name == "de" || name == "de1" || name == "am" || name == "am1" || name == "ig") {
      blockEnd_ = arguments.size() > (name == "ig" ? 0u : 1u) ? arguments[name == "ig" ? 0 : 1].text : ".";
    } else {
      return false;
    }
    return true;
  }

  void header(const std::vector<Argument>& arguments) {
    const auto argument = [&](size_t k) { return k < arguments.size() ? decoded(arguments[k].text) : std::string(); };
    std::string manual = argument(4);
    if (manual.empty()) manual = manualOfSection(argument(1));
    writer_.gap(Gap::Paragraph);
    writer_.put(argument(0) + "(" + argument(1) + ") " + manual);
    writer_.gap(Gap::Paragraph);
    footer_ = trimmed(argument(3) + " " + argument(2));
  }

  // .ds name value: the value as its escapes show it now (a string named in it is taken as it
  // stands, so no string expands into another later), cut to kMaxStringLength. The value is the
  // rest of the line as written; a leading quote only marks where it starts.
  void defineString(bool appending, std::string_view rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    size_t nameEnd = 0;
    while (nameEnd < rest.size() && !isBlank(rest[nameEnd])) ++nameEnd;
    const std::string name(rest.substr(0, nameEnd));
    if (name.empty() || (!defined_.strings.contains(name) && defined_.strings.size() >= kMaxStrings)) return;
    std::string_view value = rest.substr(nameEnd);
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    std::string& stored = defined_.strings[name];
    stored = (appending ? stored : std::string()) + decoded(value);
    size_t cut = 0;
    while (cut < stored.size() && cut + characterLength(stored, cut) <= kMaxStringLength)
      cut += characterLength(stored, cut);
    stored.resize(cut);
  }

  // .tr abcd: a shown as b, c as d (characters, escapes decoded).
  void translate(const std::string& pairs) {
    for (size_t at = 0; at < pairs.size() && defined_.translations.size() < kMaxTranslations;) {
      const size_t fromLength = characterLength(pairs, at);
      std::string from = pairs.substr(at, fromLength);
      at += fromLength;
      std::string to = " ";
      if (at < pairs.size()) {
        const size_t toLength = characterLength(pairs, at);
        to = pairs.substr(at, toLength);
        at += toLength;
      }
      if (from != to) defined_.translations.emplace_back(std::move(from), std::move(to));
    }
  }

  // One mdoc line: its macros, each with the arguments up to the next macro among them.
  void mdocLine(std::string_view first, const std::vector<Argument>& arguments) {
    std::vector<std::string> tokens;
    std::vector<bool> isMacro;
    for (const Argument& argument : arguments) {
      tokens.push_back(decoded(argument.text));
      isMacro.push_back(!argument.quoted && isMdocMacro(argument.text));
    }
    if (!mdocStructure(first, tokens)) return;
    MdocLine line(spacing_);
    std::string_view macro = first;
    size_t from = 0;
    while (true) {
      size_t to = from;
      while (to < tokens.size() && !isMacro[to]) ++to;
      mdocMacro(macro, std::span(tokens).subspan(from, to - from), line);
      if (to >= tokens.size()) break;
      macro = tokens[to];
      from = to + 1;
    }
    line.closeAll();
    if (line.startsGlued()) writer_.joinNext();
    if (!line.text().empty()) putText(line.text());
    if (line.endsGlued() || !spacing_) writer_.joinNext();
    mdocAfterLine(first);
  }

  // What an mdoc line's first macro does to the page before its text; false when it shows none.
  bool mdocStructure(std::string_view macro, const std::vector<std::string>& tokens) {
    if (macro == "Sh" || macro == "Ss") {
      std::string text;
      for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
      writer_.heading(text);
      nofill_ = false;
      return false;
    }
    if (macro == "Pp" || macro == "Lp" || macro == "Bl" || macro == "Rs") {
      writer_.gap(Gap::Paragraph);
      return false;
    }
    if (macro == "El" || macro == "Re") {
      writer_.gap(Gap::Line);
      return false;
    }
    if (macro == "Bd") {
      writer_.gap(Gap::Paragraph);
      nofill_ = std::find_if(tokens.begin(), tokens.end(), [](const std::string& t) {
                  return t == "-literal" || t == "-unfilled";
                }) != tokens.end();
      return false;
    }
    if (macro == "Ed") {
      writer_.gap(Gap::Line);
      nofill_ = false;
      return false;
    }
    if (macro == "Sm") {
      spacing_ = !tokens.empty() ? tokens[0] != "off" : !spacing_;
      return false;
    }
    if (macro == "Dd" || macro == "Dt" || macro == "Os") {
      mdocHeader(macro, tokens);
      return false;
    }
    if (macro == "It" || macro == "D1" || macro == "Dl") writer_.gap(Gap::Line);
    return true;
  }

  void mdocAfterLine(std::string_view macro) {
    if (macro == "It" || macro == "D1" || macro == "Dl") writer_.gap(macro == "It" ? Gap::Space : Gap::Line);
  }

  void mdocHeader(std::string_view macro, const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& token : tokens) {
      if (token == "$Mdocdate:" || token == "$") continue;
      text += (text.empty() ? "" : " ") + token;
    }
    if (macro == "Dd") mdocDate_ = text;
    if (macro == "Os") mdocSystem_ = text;
    if (macro == "Dt") {
      const std::string section = tokens.size() > 1 ? tokens[1] : std::string();
      const std::string title = (tokens.empty() ? std::string() : tokens[0]) + "(" + section + ")";
      writer_.gap(Gap::Paragraph);
      writer_.put(title + " BSD " + std::string(manualOfSection(section)));
      writer_.gap(Gap::Paragraph);
    }
    footer_ = trimmed((mdocSystem_.empty() ? std::string("BSD") : mdocSystem_) + " " + mdocDate_);
  }

  void mdocMacro(std::string_view macro, std::span<const std::string> args, MdocLine& line) {
    const auto putAll = [&](size_t from) {
      for (size_t k = from; k < args.size(); ++k) line.token(args[k]);
    };
    if (macro == "Fl") {
      if (args.empty() || isMdocPunctuation(args[0])) {
        line.word("-");
        if (args.empty()) line.glue();
      }
      for (const std::string& arg : args) isMdocPunctuation(arg) ? line.token(arg) : line.word("-" + arg);
    } else if (macro == "Ar") {
      if (args.empty() || isMdocPunctuation(args[0])) line.word("file ...");
      putAll(0);
    } else if (macro == "Nm") {
      if (name_.empty() && !args.empty() && !isMdocPunctuation(args[0])) name_ = args[0];
      if (args.empty() || isMdocPunctuation(args[0])) line.word(name_);
      putAll(0);
    } else if (macro == "Nd") {
      line.word("-");
      putAll(0);
    } else if (macro == "Xr") {
      if (!args.empty()) line.word(args[0] + (args.size() > 1 ? "(" + args[1] + ")" : ""));
      putAll(2);
    } else if (macro == "Fn") {
      if (args.empty()) return;
      std::string call = args[0] + "(";
      size_t k = 1;
      for (; k < args.size() && !isMdocPunctuation(args[k]); ++k) call += (k > 1 ? ", " : "") + args[k];
      line.word(call + ")");
      putAll(k);
    } else if (macro == "Fo") {
      if (!args.empty()) line.word(args[0] + "(");
      line.glue();
    } else if (macro == "Fc") {
      line.attach(")");
      putAll(0);
    } else if (macro == "In") {
      if (!args.empty()) line.word("#include <" + args[0] + ">");
      putAll(1);
    } else if (macro == "Ns") {
      line.glue();
      putAll(0);
    } else if (macro == "Ap") {
      line.attach("'");
      line.glue();
      putAll(0);
    } else if (macro == "Pf") {
      if (!args.empty()) line.word(args[0]);
      line.glue();
      putAll(1);
    } else if (macro == "Eo") {
      if (!args.empty()) line.word(args[0]);
      line.glue();
      putAll(1);
    } else if (macro == "Ec") {
      if (!args.empty()) line.attach(args[0]);
      putAll(1);
    } else if (macro == "Ex" || macro == "Rv") {
      standardSentence(macro, args, line);
    } else if (macro == "St") {
      if (!args.empty()) line.word(lookUp(kStandards, args[0]));
      putAll(1);
    } else if (macro == "At") {
      line.word(args.empty() || isMdocPunctuation(args[0]) ? "AT&T UNIX" : "Version " + args[0] + " AT&T UNIX");
      putAll(args.empty() || isMdocPunctuation(args[0]) ? 0 : 1);
    } else if (macro == "Bx") {
      line.word(args.empty() || isMdocPunctuation(args[0]) ? "BSD" : args[0] + "BSD");
      putAll(args.empty() || isMdocPunctuation(args[0]) ? 0 : 1);
    } else if (macro == "Lb") {
      if (!args.empty()) line.word(args[0] == "libc" ? "Standard C Library (libc, -lc)" : "library " + args[0]);
      putAll(1);
    } else if (macro == "Ud") {
      line.word("currently under development.");
    } else if (macro == "Bt") {
      line.word("is currently in beta test.");
    } else if (const std::string_view system = lookUp(kSystems, macro); !system.empty()) {
      line.word(system);
      putAll(0);
    } else if (const std::string_view opens = lookUp(kOpeners, macro); !opens.empty()) {
      line.word(opens);
      line.glue();
      putAll(0);
    } else if (const std::string_view closes = lookUp(kClosers, macro); !closes.empty()) {
      line.attach(closes);
      putAll(0);
    } else if (const auto enclosure = std::find_if(std::begin(kEnclosures), std::end(kEnclosures),
                                                   [&](const Enclosure& e) { return e.macro == macro; });
               enclosure != std::end(kEnclosures)) {
      line.open(enclosure->opens, enclosure->closes);
      putAll(0);
    } else {
      // The macros that show their arguments (Pa, Em, Cm, It, D1, Ta, ...).
      putAll(0);
    }
  }

  // .Ex -std and .Rv -std: the sentences mdoc writes for a utility's exit status and a
  // function's return value.
  void standardSentence(std::string_view macro, std::span<const std::string> args, MdocLine& line) {
    std::string names;
    for (const std::string& arg : args)
      if (arg != "-std") names += (names.empty() ? "" : ", ") + arg;
    if (names.empty()) names = name_;
    if (macro == "Ex") {
      line.word("The " + names + " utility exits 0 on success, and >0 if an error occurs.");
    } else {
      line.word("The " + names +
                "() function returns the value 0 if successful; otherwise the value -1 is returned and the global "
                "variable errno is set to indicate the error.");
    }
  }

  std::string_view bytes_;
  Definitions defined_;
  Writer writer_;
  bool nofill_ = false, spacing_ = true, lastConditionHeld_ = true;
  int skippedDepth_ = 0;
  std::string blockEnd_, link_, footer_, name_, mdocDate_, mdocSystem_;
  After afterNextLine_ = After::Nothing;
  Table table_ = Table::None;
  char tableTab_ = '\t';
};

}  // namespace

namespace {

// The name of the request that ends the block a `request` (.de, .am, .ig and their like) opens:
// the one its arguments name, or "." (the line ".."); empty for a request that opens no block.
std::string blockEndOf(const Request& request) {
  const std::string_view name = request.name;
  const bool ignore = name == "ig";
  if (!ignore && name != "de" && name != "de1" && name != "am" && name != "am1") return {};
  std::vector<std::string_view> words;
  for (std::string_view rest = request.rest; !rest.empty();) {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    const size_t end = std::min(rest.find_first_of(" \t", start), rest.size());
    words.push_back(rest.substr(start, end - start));
    rest.remove_prefix(end);
  }
  const size_t endAt = ignore ? 0 : 1;
  return words.size() > endAt ? std::string(words[endAt]) : ".";
}

}  // namespace

bool looksLikeManPage(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (!PageReader::linkTarget(bytes).empty()) return true;
  LineReader lines(bytes.substr(0, kPreambleLimit));
  std::string line;
  std::string blockEnd;  // the request that ends the macro or ignored block being passed over
  while (lines.next(line)) {
    const std::string_view text = trimmed(line);
    if (!blockEnd.empty()) {
      // A macro's body is no text of the page, whatever its lines hold.
      if (!text.empty() && isControl(text[0]) && requestOf(text).name == blockEnd) blockEnd.clear();
      continue;
    }
    if (text.empty() || PageReader::isComment(text)) continue;
    if (!isControl(text[0])) return false;
    const Request request = requestOf(text);
    if (request.name == "TH" || request.name == "Dd" || request.name == "Dt") return true;
    blockEnd = blockEndOf(request);
  }
  return false;
}

ManPageText manPageText(std::string_view bytes) { return PageReader(bytes).read(); }

}  // namespace ftindex
