/*
 * Cuts a typed query into pieces, turns each piece into a term and gathers the terms into groups
 * parted by OR. parseQuery drives it: Reader hands out pieces, and termOf answers with a term, a
 * note or an error. A note drops the term and reading goes on, while an error ends the parse at
 * once. Groups are judged only after the last piece, because refused terms can leave them empty.
 */
#include "search/searchquery.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "search/textwords.h"
#include "text/comwords.h"
#include "util/status.h"

namespace ftindex {
namespace {

const char kWordIs[] = "a word is a run of the letters A-Z and a-z";

// A piece of the query as typed: how it stands, shown in a message.
std::string shown(std::string_view typed) {
  std::string out;
  // The byte is taken as unsigned, so that 0xc3 compares as above 0x7f and comes out as \xc3.
  for (unsigned char c : typed) out += c < 0x20 || c >= 0x7f ? format("\\x%02x", c) : std::string(1, char(c));
  return "'" + out + "'";
}

// A blank is given by its number alone, since between quotes it would be hard to see; '-' gives
// '-' (0x2d).
std::string byteName(unsigned char c) {
  return c > 0x20 && c < 0x7f ? format("'%c' (0x%02x)", c, c) : format("0x%02x", c);
}

std::string lowered(std::string_view word) {
  std::string s(word);
  strtolow(s);
  return s;
}

// A query cut into its pieces: words as typed, phrases between quotes, and ORs.
struct Piece {
  std::string text;
  // Kept apart from the text, which has lost its quotes, so that a quoted "OR" is not taken for
  // the operator.
  bool quoted = false;
  bool negated = false;
};

// Holds a view, so the query's bytes must outlive it. next() gives nullopt both at the end and on
// an open phrase; error() tells the two apart.
class Reader {
 public:
  explicit Reader(std::string_view query) : q_(query) {}

  // The next piece, or nullopt at the end; sets error_ on a phrase left open.
  std::optional<Piece> next() {
    while (i_ < q_.size() && std::isspace(static_cast<unsigned char>(q_[i_]))) ++i_;
    if (i_ == q_.size()) return std::nullopt;
    Piece piece;
    // A '-' negates only when something follows it directly. In "fox - bear" it stays a piece of
    // its own, which termOf rejects as no letter; in "--fox" the second '-' stays in the text and
    // is rejected likewise.
    if (q_[i_] == '-' && i_ + 1 < q_.size() && !std::isspace(static_cast<unsigned char>(q_[i_ + 1]))) {
      piece.negated = true;
      ++i_;
    }
    // A quote opens a phrase only where a piece begins; inside a bare word it is a byte that
    // termOf refuses.
    if (q_[i_] == '"') {
      const size_t close = q_.find('"', i_ + 1);
      if (close == std::string_view::npos) {
        error_ = "the phrase opened by '\"' is not closed";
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

  const std::string& error() const { return error_; }

 private:
  std::string_view q_;
  size_t i_ = 0;
  std::string error_;
};

// The term a piece stands for; nullopt with `note` set when it is refused, with `error` set when
// it is malformed.
std::optional<SearchTerm> termOf(const Piece& piece, std::string& note, std::string& error) {
  SearchTerm term;
  if (piece.quoted) {
    term.kind = TermKind::Phrase;
    forEachTextWord(piece.text, [&](std::string_view word, size_t) { term.words.push_back(lowered(word)); });
    if (term.words.empty()) {
      note = "the phrase \"" + piece.text + "\" holds no word";
      return std::nullopt;
    }
    // One word outside the common ones is enough, as the index can then find documents in which to
    // look for the phrase.
    if (std::all_of(term.words.begin(), term.words.end(), [](const std::string& w) { return iscommon(w); })) {
      note = "the phrase \"" + piece.text + "\" holds only common words, which the index leaves out";
      return std::nullopt;
    }
    // Makes "fox" in quotes equal to a bare fox, so scoredTerms counts the two once.
    if (term.words.size() == 1) term.kind = TermKind::Word;
    return term;
  }
  std::string_view letters = piece.text;
  // A lone "*" keeps its star and fails the letter check below, so no prefix is ever empty.
  if (letters.size() > 1 && letters.back() == '*') {
    term.kind = TermKind::Prefix;
    letters.remove_suffix(1);
  }
  for (unsigned char c : letters)
    if (!isletter(c)) {
      error = shown(piece.text) + " holds the byte " + byteName(c) + ", which can't be part of a word: " + kWordIs;
      return std::nullopt;
    }
  term.words.push_back(lowered(letters));
  if (term.kind == TermKind::Word && iscommon(term.words[0])) {
    note = shown(piece.text) + " is a common word, which the index leaves out";
    return std::nullopt;
  }
  return term;
}

}  // namespace

ParsedQuery parseQuery(std::string_view query) {
  ParsedQuery parsed;
  Reader reader(query);
  // Starts with one group, so that groups.back() is valid before any OR.
  std::vector<TermGroup> groups(1);
  bool orPending = false, anyTerm = false;
  while (std::optional<Piece> piece = reader.next()) {
    if (!piece->quoted && !piece->negated && piece->text == "OR") {
      if (!anyTerm || orPending) {
        parsed.error = "OR must stand between two terms";
        return parsed;
      }
      orPending = true;
      groups.emplace_back();
      continue;
    }
    orPending = false;
    // Set before the term is judged: in "the OR fox" the refused word still counts as standing
    // before the OR, and its empty group is dropped later.
    anyTerm = true;
    std::string note;
    std::optional<SearchTerm> term = termOf(*piece, note, parsed.error);
    if (!parsed.error.empty()) return parsed;
    if (!term) {
      parsed.notes.push_back(note);
      continue;
    }
    (piece->negated ? groups.back().excluded : groups.back().required).push_back(std::move(*term));
  }
  // Comes before the check for a trailing OR, so that an open phrase after an OR is reported as
  // such.
  if (!reader.error().empty()) {
    parsed.error = reader.error();
    return parsed;
  }
  if (orPending) {
    parsed.error = "OR must stand between two terms";
    return parsed;
  }
  for (TermGroup& group : groups) {
    // Refused terms don't count as required, so "the -fox" ends here. Earlier groups may already
    // be in the result when this fails, so a caller must look at the error before the groups. A
    // group with nothing on either side is just passed over.
    if (group.required.empty() && !group.excluded.empty()) {
      parsed.error = "a term with '-' leaves out documents that the other terms find, and " +
                     std::string(groups.size() > 1 ? "a group between ORs" : "the query") + " has no other term";
      return parsed;
    }
    if (!group.required.empty()) parsed.groups.push_back(std::move(group));
  }
  if (parsed.groups.empty()) {
    parsed.error = parsed.notes.empty() ? "the query holds no term" : "nothing is left to search: " + parsed.notes[0];
    for (size_t i = 1; i < parsed.notes.size(); ++i) parsed.error += "; " + parsed.notes[i];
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
