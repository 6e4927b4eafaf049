#include "text/unicodewords.h"
#include "util/utf8.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace ftindex {
namespace {

// What a byte is to a word when it is ASCII, as bits: in a word (a letter or a digit), and a
// capital letter; a byte above 0x7F begins a character to be decoded.
constexpr uint8_t kInWord = 1, kCapital = 2, kAboveAscii = 4;

constexpr std::array<uint8_t, 256> kByteBits = [] {
  std::array<uint8_t, 256> bits{};
  for (int b = 0x80; b < 0x100; ++b) bits[b] = kAboveAscii;
  for (int b = '0'; b <= '9'; ++b) bits[b] = kInWord;
  for (int b = 'a'; b <= 'z'; ++b) bits[b] = kInWord;
  for (int b = 'A'; b <= 'Z'; ++b) bits[b] = kInWord | kCapital;
  return bits;
}();

uint8_t byteBitsAt(std::string_view text, size_t at) { return kByteBits[static_cast<unsigned char>(text[at])]; }

// Where the ASCII separators from `at` end: at the end of the text, a letter, a digit or a byte
// above 0x7F.
size_t pastAsciiSeparators(std::string_view text, size_t at) {
  while (at < text.size() && byteBitsAt(text, at) == 0) ++at;
  return at;
}

// The run of ASCII letters and digits from `at` to at most `limit`: where it ends, and whether it
// holds a capital.
struct AsciiRun {
  size_t end;
  bool capitals;
};

AsciiRun asciiRunFrom(std::string_view text, size_t at, size_t limit) {
  uint8_t seen = 0;
  for (uint8_t bits; at < limit && ((bits = byteBitsAt(text, at)) & kInWord); ++at) seen |= bits;
  return {at, (seen & kCapital) != 0};
}

// A character of the text and the bytes it was read from.
struct Character {
  char32_t value;
  size_t length;
};

// The character the bytes at `at` (< text.size()) are read as: the UTF-8 sequence they begin when
// it is valid and complete, else the Latin-1 character of the byte at `at`. Never a surrogate.
Character characterAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const size_t length = utf8SequenceAt(text, at);
  if (length <= 1) return {byte(0), 1};
  char32_t value = byte(0) & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) value = value << 6 | (byte(i) & 0x3F);
  return {value, length};
}

// What a character is to the words around it.
enum class Role : uint8_t {
  Separator,    // neither letter, mark nor digit: no word holds it
  Joins,        // a letter or digit that runs on with the letters, marks and digits beside it
  StandsAlone,  // a letter or digit of a script written without spaces: a word with its marks
  Mark,         // a combining mark: it goes on the word it follows
};

constexpr UScriptCode kScriptsWithoutSpaces[] = {USCRIPT_HAN,  USCRIPT_HIRAGANA, USCRIPT_KATAKANA, USCRIPT_THAI,
                                                 USCRIPT_LAO, USCRIPT_KHMER,    USCRIPT_MYANMAR};

bool isWrittenWithoutSpaces(char32_t c) {
  UErrorCode error = U_ZERO_ERROR;  // set only for a value that is no character, which c is not
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
  if (std::ranges::find(kScriptsWithoutSpaces, script) != std::end(kScriptsWithoutSpaces)) return true;
  // A character those scripts share with others (the prolonged sound mark of kana, a circled
  // ideograph) is of the Common or Inherited script, and names them among its script extensions.
  if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED) return false;
  return std::ranges::any_of(kScriptsWithoutSpaces,
                             [c](UScriptCode s) { return uscript_hasScript(static_cast<UChar32>(c), s); });
}

constexpr uint32_t kWordCategories = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;

Role roleOf(char32_t c) {
  if (c < 0x80) return kByteBits[c] & kInWord ? Role::Joins : Role::Separator;
  const uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
  if (category & U_GC_M_MASK) return Role::Mark;
  if (!(category & kWordCategories)) return Role::Separator;
  return isWrittenWithoutSpaces(c) ? Role::StandsAlone : Role::Joins;
}

// Whether a character of `role` goes on the word it follows, a word that stands alone or not.
bool continuesWord(Role role, bool standsAlone) {
  return role == Role::Mark || (role == Role::Joins && !standsAlone);
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    out += static_cast<char16_t>(U16_LEAD(c));
    out += static_cast<char16_t>(U16_TRAIL(c));
  }
}

constexpr char32_t kReplacement = 0xFFFD;


// The character of the UTF-16 units unit(0) .. unit(count - 1) at `at`, which moves past it: a
// surrogate pair is its supplementary character, an unpaired surrogate U+FFFD.
template <typename Units>
char32_t nextUtf16(const Units& unit, size_t count, size_t& at) {
  const char16_t first = unit(at++);
  if (U16_IS_LEAD(first) && at < count && U16_IS_TRAIL(unit(at))) return U16_GET_SUPPLEMENTARY(first, unit(at++));
  return U16_IS_SURROGATE(first) ? kReplacement : first;
}

void assignUtf8(std::string& out, const std::u16string& from) {
  out.clear();
  const auto unit = [&](size_t i) { return from[i]; };
  for (size_t at = 0; at < from.size();) appendUtf8(out, nextUtf16(unit, from.size(), at));
}

// ICU fails only where its data is missing, and its data is linked in: a failure is a broken build.
void requireSuccess(UErrorCode error) {
  if (U_FAILURE(error)) throw std::runtime_error(std::string("ICU: ") + u_errorName(error));
}

struct Normalizers {
  const UNormalizer2* compatibilityCaseFolded;  // NFKC with full case folding
  const UNormalizer2* decomposed;               // NFD
  const UNormalizer2* composed;                 // NFC
};

const Normalizers& normalizers() {
  static const Normalizers instances = [] {
    UErrorCode error = U_ZERO_ERROR;
    const Normalizers n{unorm2_getNFKCCasefoldInstance(&error), unorm2_getNFDInstance(&error),
                        unorm2_getNFCInstance(&error)};
    requireSuccess(error);
    return n;
  }();
  return instances;
}

// to = `from` in the normal form of `form`. The lengths fit ICU's int32_t: a run has at most
// kLongestRun characters, and no form makes one more than a few dozen times longer.
void normalize(const UNormalizer2* form, const std::u16string& from, std::u16string& to) {
  const auto length = [](const std::u16string& s) { return static_cast<int32_t>(s.size()); };
  to.resize(from.size() + from.size() / 2 + 8);  // room for most text; longer forms are asked for again
  UErrorCode error = U_ZERO_ERROR;
  int32_t needed = unorm2_normalize(form, from.data(), length(from), to.data(), length(to), &error);
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    to.resize(static_cast<size_t>(needed));
    error = U_ZERO_ERROR;
    needed = unorm2_normalize(form, from.data(), length(from), to.data(), length(to), &error);
  }
  requireSuccess(error);
  to.resize(static_cast<size_t>(needed));
}

// Removes from `text` the nonspacing marks and whatever is neither letter, mark nor digit; true
// when it removed any character.
bool removeMarksAndSeparators(std::u16string& text) {
  size_t kept = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    UChar32 c;
    U16_NEXT(text.data(), at, text.size(), c);
    const uint32_t category = U_GET_GC_MASK(c);
    if ((category & U_GC_MN_MASK) || !(category & kWordCategories)) continue;
    std::copy(text.begin() + start, text.begin() + at, text.begin() + kept);
    kept += at - start;
  }
  const bool removed = kept < text.size();
  text.resize(kept);
  return removed;
}

// True when `text` holds more than one character that is not a combining mark.
bool holdsSeveralBaseCharacters(const std::u16string& text) {
  size_t bases = 0;
  for (size_t at = 0; at < text.size() && bases < 2;) {
    UChar32 c;
    U16_NEXT(text.data(), at, text.size(), c);
    bases += !(U_GET_GC_MASK(c) & U_GC_M_MASK);
  }
  return bases > 1;
}

}  // namespace

size_t characterLengthAt(std::string_view text, size_t at) { return characterAt(text, at).length; }

// Invariant: at_ moves forward on every turn of the loop, so the scan ends, having read each byte
// a bounded number of times (a run of ASCII that the Unicode tables then fold, twice).
bool UnicodeWords::next() {
  while ((at_ = pastAsciiSeparators(text_, at_)) < text_.size()) {
    if (byteBitsAt(text_, at_) & kInWord) {
      if (takeAsciiWord() || takeWord(false)) return true;
      continue;
    }
    const Character first = characterAt(text_, at_);
    const Role role = roleOf(first.value);
    if (role == Role::Separator) {
      at_ += first.length;
    } else if (takeWord(role == Role::StandsAlone)) {
      return true;
    }
  }
  return false;
}

bool UnicodeWords::takeAsciiWord() {
  const AsciiRun run = asciiRunFrom(text_, at_, std::min(text_.size(), at_ + kLongestRun));
  if (run.end < text_.size() && run.end - at_ < kLongestRun && byteBitsAt(text_, run.end) == kAboveAscii &&
      continuesWord(roleOf(characterAt(text_, run.end).value), false))
    return false;

  word_ = text_.substr(at_, run.end - at_);
  if (run.capitals) {
    folded_.assign(word_);
    for (char& c : folded_) c = static_cast<char>(c | (static_cast<unsigned>(c - 'A') < 26 ? 0x20 : 0));
    word_ = folded_;
  }
  begin_ = at_;
  end_ = at_ = run.end;
  standsAlone_ = false;
  return true;
}

// A word that stands alone must fold to one character (with marks), or it would be a key that no
// scan of its own folded form gives back, each of its characters being a word of its own. A mark
// that folds to a letter (U+0345, ypogegrammeni, to ι) is left out; a character whose
// compatibility form is several (the digraphs ゟ and ヿ, the Lao ligatures ໜ and ໝ) keeps its own.
void UnicodeWords::foldAloneWithoutMarks() {
  run_.resize(U16_IS_LEAD(run_[0]) ? 2 : 1);
  normalize(normalizers().compatibilityCaseFolded, run_, normalized_);
  if (holdsSeveralBaseCharacters(normalized_)) normalized_ = run_;
}

bool UnicodeWords::takeWord(bool standsAlone) {
  run_.clear();
  size_t end = at_;
  Character c = characterAt(text_, end);
  for (size_t characters = 1;; ++characters) {
    appendUtf16(run_, c.value);
    end += c.length;
    if (end == text_.size() || characters == kLongestRun) break;
    c = characterAt(text_, end);
    if (!continuesWord(roleOf(c.value), standsAlone)) break;
  }
  begin_ = at_;
  end_ = at_ = end;
  standsAlone_ = standsAlone;
  foldRun();
  word_ = folded_;
  return !folded_.empty();
}

// NFKC with case folding, then the canonical decomposition without its nonspacing marks and
// whatever is no letter, mark or digit, composed again. The first form is composed already (it is
// in NFC), so when the second step removes nothing the first is the folded form as it stands.
void UnicodeWords::foldRun() {
  const Normalizers& forms = normalizers();
  normalize(forms.compatibilityCaseFolded, run_, normalized_);
  if (standsAlone_ && holdsSeveralBaseCharacters(normalized_)) foldAloneWithoutMarks();
  normalize(forms.decomposed, normalized_, decomposed_);
  if (removeMarksAndSeparators(decomposed_)) normalize(forms.composed, decomposed_, normalized_);
  assignUtf8(folded_, normalized_);
}

bool startsWithUtf16Mark(std::string_view text) { return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"); }

std::string utf8FromUtf16WithMark(std::string_view text) {
  if (!startsWithUtf16Mark(text)) return std::string(text);
  const bool bigEndian = text[0] == '\xFE';
  const std::string_view bytes = text.substr(2);
  const auto unit = [&](size_t i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]), second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  const size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(bytes.size() / 2 * 3);
  for (size_t at = 0; at < units;) appendUtf8(out, nextUtf16(unit, units, at));
  if (bytes.size() % 2) appendUtf8(out, kReplacement);
  return out;
}

}  // namespace ftindex
