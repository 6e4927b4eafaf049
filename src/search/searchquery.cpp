#include "search/searchquery.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "search/textwords.h"
#include "text/comwords.h"
#include "text/unicodewords.h"
#include "text/wordfilter.h"
#include "util/status.h"

namespace ftindex {
namespace {

std::string lowered(std::string_view word) {
  std::string s(word);
  strtolow(s);
  return s;
}

using Condition = Status::Condition;

Status malformed(Condition why, Status::Facts facts = {}) { return Status::invalid(why, std::move(facts)); }

// A query cut into its pieces: words as typed, phrases between quotes, and ORs.
struct Piece {
  std::string text;
  // Kept apart from the text, which has lost its quotes, so that a quoted "OR" is not taken for
  // the operator.
  bool quoted = false;
  bool negated = false;
};

class Reader {
 public:
  explicit Reader(std::string_view query) : q_(query) {}

  // The next piece, or nullopt at the end; sets error() on a phrase left open.
  std::optional<Piece> next() {
    while (i_ < q_.size() && std::isspace(static_cast<unsigned char>(q_[i_]))) ++i_;
    if (i_ == q_.size()) return std::nullopt;
    Piece piece;
    if (q_[i_] == '-' && i_ + 1 < q_.size() && !std::isspace(static_cast<unsigned char>(q_[i_ + 1]))) {
      piece.negated = true;
      ++i_;
    }
    if (q_[i_] == '"') {
      const size_t close = q_.find('"', i_ + 1);
      if (close == std::string_view::npos) {
        error_ = malformed(Condition::PhraseNotClosed);
        return std::nullopt;
      }
      piece.text = q_.substr(i_ + 1, close - i_ - 1);
      piece.quoted = true;
      i_ = close + 1;
      return piece;
    }
    const size_t start = i_;
    while (i_ < q_.size() && !std::isspace(static_cast<unsigned char>(q_[i_]))) ++i_;
    piece.text = q_.substr(start, i_ - start);
    return piece;
  }

  const Status& error() const { return error_; }

 private:
  std::string_view q_;
  size_t i_ = 0;
  Status error_;
};

// The first character of `typed` that is not a letter A-Z or a-z but is part of a word of the
// unicode format; none when it holds none.
std::optional<std::string> characterOnlyUnicodeHolds(std::string_view typed) {
  UnicodeWords words(typed);
  while (words.next())
    for (size_t i = words.begin(); i < words.end(); i += characterLengthAt(typed, i))
      if (!isletter(static_cast<unsigned char>(typed[i])))
        return std::string(typed.substr(i, characterLengthAt(typed, i)));
  return std::nullopt;
}

// Why `typed` (a term, or its part before '*') is no word of the letters format; ok when it is
// one. `term` is the term as typed, which the refusal names.
Status lettersRefusal(std::string_view typed, const std::string& term) {
  const auto notLetter =
      std::find_if(typed.begin(), typed.end(), [](char c) { return !isletter(static_cast<unsigned char>(c)); });
  if (notLetter == typed.end()) return Status();
  if (std::optional<std::string> character = characterOnlyUnicodeHolds(typed))
    return malformed(Condition::CharacterNotInLetters, {.key = term, .detail = std::move(*character)});
  return malformed(Condition::ByteNotInWord, {.key = term, .number = static_cast<unsigned char>(*notLetter)});
}

// The words of `text` as a term holds them in `format`.
std::vector<std::string> wordsOf(std::string_view text, WordFormat format) {
  std::vector<std::string> words;
  if (format == WordFormat::Unicode)
    forEachUnicodeWord(text, [&](std::string_view word, size_t, size_t, bool) { words.emplace_back(word); });
  else
    forEachTextWord(text, [&](std::string_view word, size_t) { words.push_back(lowered(word)); });
  return words;
}

// The term of one word, `key` as typed; refused when it is a common word.
Result<SearchTerm> wordTerm(const std::string& key, std::string word) {
  if (iscommon(word)) return Status::refused(Condition::CommonTerm, {.key = key});
  return SearchTerm{TermKind::Word, {std::move(word)}};
}

// The phrase of `words`, `key` as typed (one word makes a word); refused when it holds no word
// or only common words.
Result<SearchTerm> phraseTerm(const std::string& key, std::vector<std::string> words) {
  if (words.empty()) return Status::refused(Condition::PhraseWithoutWords, {.key = key});
  if (std::all_of(words.begin(), words.end(), [](const std::string& w) { return iscommon(w); }))
    return Status::refused(Condition::PhraseOnlyCommon, {.key = key});
  const TermKind kind = words.size() == 1 ? TermKind::Word : TermKind::Phrase;
  return SearchTerm{kind, std::move(words)};
}

// The prefix term of `stem`, the part of `key` before its '*'.
Result<SearchTerm> prefixTerm(const std::string& key, std::string_view stem, WordFormat format) {
  if (format == WordFormat::Letters) {
    if (Status refused = lettersRefusal(stem, key); !refused.ok()) return refused;
  }
  std::optional<std::string> prefix = searchablePrefix(std::string(stem), format);
  if (!prefix)  // in the unicode format: the letters format's refusal is above
    return malformed(wordsOf(stem, format).empty() ? Condition::TermWithoutWords : Condition::PrefixNotOneWord,
                     {.key = key});
  return SearchTerm{TermKind::Prefix, {std::move(*prefix)}};
}

// A term that is neither quoted nor a prefix: in the letters format a word, in the unicode format
// the words it reads as.
Result<SearchTerm> bareTerm(const std::string& key, WordFormat format) {
  if (format == WordFormat::Letters) {
    if (Status refused = lettersRefusal(key, key); !refused.ok()) return refused;
    return wordTerm(key, lowered(key));
  }
  std::vector<std::string> words = wordsOf(key, format);
  if (words.empty()) return malformed(Condition::TermWithoutWords, {.key = key});
  if (words.size() == 1) return wordTerm(key, std::move(words[0]));
  return phraseTerm(key, std::move(words));
}

// The term a piece stands for, or why it is refused (Code::Refused: the term is left out) or
// malformed (Code::Invalid: the query is refused).
Result<SearchTerm> termOf(const Piece& piece, WordFormat format) {
  if (piece.quoted) return phraseTerm(piece.text, wordsOf(piece.text, format));
  if (piece.text.size() > 1 && piece.text.back() == '*')
    return prefixTerm(piece.text, std::string_view(piece.text).substr(0, piece.text.size() - 1), format);
  return bareTerm(piece.text, format);
}

}  // namespace

ParsedQuery parseQuery(std::string_view query, WordFormat format) {
  ParsedQuery parsed;
  Reader reader(query);
  std::vector<TermGroup> groups(1);
  bool orPending = false, anyTerm = false;
  while (std::optional<Piece> piece = reader.next()) {
    if (!piece->quoted && !piece->negated && piece->text == "OR") {
      if (!anyTerm || orPending) {
        parsed.error = malformed(Condition::OrMisplaced);
        return parsed;
      }
      orPending = true;
      groups.emplace_back();
      continue;
    }
    orPending = false;
    anyTerm = true;
    Result<SearchTerm> term = termOf(*piece, format);
    if (term.status().code() == Status::Code::Invalid) {
      parsed.error = term.status();
      return parsed;
    }
    if (!term.ok()) {
      parsed.notes.push_back(term.status());
      continue;
    }
    (piece->negated ? groups.back().excluded : groups.back().required).push_back(std::move(*term));
  }
  if (!reader.error().ok()) {
    parsed.error = reader.error();
    return parsed;
  }
  if (orPending) {
    parsed.error = malformed(Condition::OrMisplaced);
    return parsed;
  }
  for (TermGroup& group : groups) {
    if (group.required.empty() && !group.excluded.empty()) {
      parsed.error = malformed(Condition::OnlyExcluded, {.number = groups.size() > 1 ? 1 : 0});
      return parsed;
    }
    if (!group.required.empty()) parsed.groups.push_back(std::move(group));
  }
  if (parsed.groups.empty()) {
    parsed.error = malformed(parsed.notes.empty() ? Condition::NoTerm : Condition::NothingLeft);
  }
  return parsed;
}

std::vector<SearchTerm> scoredTerms(const ParsedQuery& query) {
  std::vector<SearchTerm> terms;
  // Compares kind and words, so fox and fox* are two terms, while "fox OR fox bear" gives fox and
  // bear, in the order first met.
  for (const TermGroup& group : query.groups)
    for (const SearchTerm& term : group.required)
      if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
  return terms;
}

}  // namespace ftindex
