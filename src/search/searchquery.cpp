#include "search/searchquery.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "search/textwords.h"
#include "text/comwords.h"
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

// The term a piece stands for, or why it is refused (Code::Refused: the term is left out) or
// malformed (Code::Invalid: the query is refused).
Result<SearchTerm> termOf(const Piece& piece) {
  SearchTerm term;
  if (piece.quoted) {
    term.kind = TermKind::Phrase;
    forEachTextWord(piece.text, [&](std::string_view word, size_t) { term.words.push_back(lowered(word)); });
    if (term.words.empty()) return Status::refused(Condition::PhraseWithoutWords, {.key = piece.text});
    if (std::all_of(term.words.begin(), term.words.end(), [](const std::string& w) { return iscommon(w); }))
      return Status::refused(Condition::PhraseOnlyCommon, {.key = piece.text});
    if (term.words.size() == 1) term.kind = TermKind::Word;
    return term;
  }
  std::string_view letters = piece.text;
  if (letters.size() > 1 && letters.back() == '*') {
    term.kind = TermKind::Prefix;
    letters.remove_suffix(1);
  }
  for (unsigned char c : letters)
    if (!isletter(c)) return malformed(Condition::ByteNotInWord, {.key = piece.text, .number = c});
  term.words.push_back(lowered(letters));
  if (term.kind == TermKind::Word && iscommon(term.words[0]))
    return Status::refused(Condition::CommonTerm, {.key = piece.text});
  return term;
}

}  // namespace

ParsedQuery parseQuery(std::string_view query) {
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
    Result<SearchTerm> term = termOf(*piece);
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
  for (const TermGroup& group : query.groups)
    for (const SearchTerm& term : group.required)
      if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
  return terms;
}

}  // namespace ftindex
