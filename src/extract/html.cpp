#include "extract/html.h"
#include "util/utf8.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace ftindex {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `s` begins with `lowerCase`, case aside.
bool beginsWith(std::string_view s, std::string_view lowerCase) {
  if (s.size() < lowerCase.size()) return false;
  for (size_t i = 0; i < lowerCase.size(); ++i)
    if (lowered(s[i]) != lowerCase[i]) return false;
  return true;
}

std::string_view withoutLeadingBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Whether `s` begins with the name `lowerCase`, case aside, which a blank, '>' or '/' ends.
bool beginsWithName(std::string_view s, std::string_view lowerCase) {
  if (!beginsWith(s, lowerCase) || s.size() == lowerCase.size()) return false;
  const char after = s[lowerCase.size()];
  return isBlank(after) || after == '>' || after == '/';
}

bool opensHtml(std::string_view s) {
  if (beginsWithName(s, "<html")) return true;
  if (!beginsWith(s, "<!doctype") || s.size() == 9 || !isBlank(s[9])) return false;
  return beginsWithName(withoutLeadingBlanks(s.substr(9)), "html");
}

// The first kHtmlSniffWindow bytes of `bytes` past a UTF-8 byte-order mark, or, after a UTF-16
// one, their first kHtmlSniffWindow units, each as its ASCII byte or, above ASCII, as 0x80: the
// markup looked for is ASCII in either.
std::string sniffedHead(std::string_view bytes) {
  const bool littleEndian = bytes.starts_with("\xFF\xFE"), bigEndian = bytes.starts_with("\xFE\xFF");
  if (!littleEndian && !bigEndian) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes.substr(0, kHtmlSniffWindow));
  }
  std::string head;
  for (size_t at = 2; at + 1 < bytes.size() && head.size() < kHtmlSniffWindow; at += 2) {
    const auto low = static_cast<unsigned char>(bytes[littleEndian ? at : at + 1]);
    const auto high = static_cast<unsigned char>(bytes[littleEndian ? at + 1 : at]);
    head += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x80';
  }
  return head;
}

// What separates the text before from the text after, the strongest of a run winning.
enum class Break { None, Space, Cell, Line };

// Builds text from characters as libxml2 hands them over, keeping or collapsing white space.
class ReaderText {
 public:
  void addBreak(Break b) { pending_ = std::max(pending_, b); }
  // Takes the UTF-8 `chars`, their white space kept when `keepsWhiteSpace` (pre), else collapsed.
  void add(std::string_view chars, bool keepsWhiteSpace);
  // A break after the text comes to nothing.
  std::string take() { return std::move(text_); }

 private:
  void addKept(char c);
  void put(std::string_view character);
  void flushBreak();

  std::string text_;
  Break pending_ = Break::None;
  bool afterCarriageReturn_ = false;  // in kept text: so that CR LF is one line break
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// ASCII blanks, and the control characters, which a reader does not see either (libxml2 drops
// most of them).
bool isWhiteByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void ReaderText::add(std::string_view chars, bool keepsWhiteSpace) {
  while (!chars.empty()) {
    // libxml2 hands over UTF-8 of its own making; a sequence that is none all the same becomes
    // U+FFFD.
    const size_t length = utf8SequenceAt(chars, 0);
    const std::string_view character = chars.substr(0, std::max<size_t>(length, 1));
    chars.remove_prefix(character.size());
    const bool white = (length == 1 && isWhiteByte(character[0])) || character == kNoBreakSpace;
    if (white && keepsWhiteSpace) {
      addKept(character.size() == 1 ? character[0] : ' ');
    } else if (white) {
      afterCarriageReturn_ = false;
      addBreak(Break::Space);
    } else {
      afterCarriageReturn_ = false;
      put(length == 0 ? kReplacement : character);
    }
  }
}

void ReaderText::addKept(char c) {
  const bool lineFeedOfCrLf = c == '\n' && afterCarriageReturn_;
  afterCarriageReturn_ = c == '\r';
  if (lineFeedOfCrLf) return;
  put(c == '\r' || c == '\n' ? "\n" : c == '\t' ? "\t" : " ");
}

void ReaderText::put(std::string_view character) {
  flushBreak();
  text_ += character;
}

// Writes the pending break before what comes next, unless the text is empty or already ends in
// as much white space (kept text may end in a line break).
void ReaderText::flushBreak() {
  const Break b = std::exchange(pending_, Break::None);
  if (b == Break::None || text_.empty() || text_.back() == '\n') return;
  if (b == Break::Line) {
    text_ += '\n';
  } else if (text_.back() != ' ' && text_.back() != '\t') {
    text_ += b == Break::Cell ? '\t' : ' ';
  }
}

// What an element is to the reader.
enum class Role {
  Block,   // on lines of its own
  Cell,    // apart from its neighbours by a tab
  Hidden,  // its content unseen
  Pre,     // a block whose white space is kept
  Title,
};

struct ElementRole {
  std::string_view name;
  Role role;
};

// In the order of their names, as libxml2 gives them (in lower case).
constexpr std::array kRoles = {
    ElementRole{"address", Role::Block},     ElementRole{"article", Role::Block},
    ElementRole{"aside", Role::Block},       ElementRole{"blockquote", Role::Block},
    ElementRole{"body", Role::Block},        ElementRole{"br", Role::Block},
    ElementRole{"caption", Role::Block},     ElementRole{"center", Role::Block},
    ElementRole{"dd", Role::Block},          ElementRole{"details", Role::Block},
    ElementRole{"dialog", Role::Block},      ElementRole{"dir", Role::Block},
    ElementRole{"div", Role::Block},         ElementRole{"dl", Role::Block},
    ElementRole{"dt", Role::Block},          ElementRole{"fieldset", Role::Block},
    ElementRole{"figcaption", Role::Block},  ElementRole{"figure", Role::Block},
    ElementRole{"footer", Role::Block},      ElementRole{"form", Role::Block},
    ElementRole{"h1", Role::Block},          ElementRole{"h2", Role::Block},
    ElementRole{"h3", Role::Block},          ElementRole{"h4", Role::Block},
    ElementRole{"h5", Role::Block},          ElementRole{"h6", Role::Block},
    ElementRole{"head", Role::Hidden},       ElementRole{"header", Role::Block},
    ElementRole{"hgroup", Role::Block},      ElementRole{"hr", Role::Block},
    ElementRole{"html", Role::Block},        ElementRole{"legend", Role::Block},
    ElementRole{"li", Role::Block},          ElementRole{"listing", Role::Pre},
    ElementRole{"main", Role::Block},        ElementRole{"menu", Role::Block},
    ElementRole{"nav", Role::Block},         ElementRole{"ol", Role::Block},
    ElementRole{"option", Role::Block},      ElementRole{"p", Role::Block},
    ElementRole{"plaintext", Role::Pre},     ElementRole{"pre", Role::Pre},
    ElementRole{"script", Role::Hidden},     ElementRole{"section", Role::Block},
    ElementRole{"style", Role::Hidden},      ElementRole{"summary", Role::Block},
    ElementRole{"table", Role::Block},       ElementRole{"tbody", Role::Block},
    ElementRole{"td", Role::Cell},           ElementRole{"template", Role::Hidden},
    ElementRole{"textarea", Role::Pre},      ElementRole{"tfoot", Role::Block},
    ElementRole{"th", Role::Cell},           ElementRole{"thead", Role::Block},
    ElementRole{"title", Role::Title},       ElementRole{"tr", Role::Block},
    ElementRole{"ul", Role::Block},          ElementRole{"xmp", Role::Pre},
};
static_assert(std::is_sorted(kRoles.begin(), kRoles.end(),
                             [](const ElementRole& a, const ElementRole& b) { return a.name < b.name; }));

// The role of the element `name`; none for an inline element (b, a, span, ...).
const Role* roleOf(std::string_view name) {
  const auto found = std::lower_bound(kRoles.begin(), kRoles.end(), name,
                                      [](const ElementRole& r, std::string_view n) { return r.name < n; });
  return found != kRoles.end() && found->name == name ? &found->role : nullptr;
}

std::string_view nameOf(const xmlChar* name) { return name == nullptr ? "" : reinterpret_cast<const char*>(name); }

// The parse's state, which libxml2's callbacks change as elements open and close. Its counts of
// open elements never go below zero, whatever the events.
class DocumentReader {
 public:
  explicit DocumentReader(htmlParserCtxtPtr context) : context_(context) {}

  void open(std::string_view name) { enter(name, +1); }
  void close(std::string_view name) { enter(name, -1); }
  void characters(std::string_view chars);

  // Runs f, a callback's work; an exception it throws (memory exhausted) stops the parse and
  // is thrown again by rethrowFailure(), as libxml2's C frames can't carry it.
  template <typename F>
  void guarded(F f) {
    if (failure_) return;
    try {
      f();
    } catch (...) {
      failure_ = std::current_exception();
      xmlStopParser(context_);
    }
  }
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  HtmlText take() { return {text_.take(), title_.take()}; }

 private:
  void enter(std::string_view name, int step);
  static void count(int& depth, int step) { depth = std::max(depth + step, 0); }

  htmlParserCtxtPtr context_;
  std::exception_ptr failure_;
  ReaderText text_, title_;
  int hidden_ = 0, pre_ = 0, titleDepth_ = 0;
  bool titleTaken_ = false;  // only the first title is the title
  bool afterPreStart_ = false;  // a line break right after <pre> is markup, not text
};

void DocumentReader::enter(std::string_view name, int step) {
  afterPreStart_ = false;
  const Role* role = roleOf(name);
  if (role == nullptr) return;
  switch (*role) {
    case Role::Hidden:
      count(hidden_, step);
      return;
    case Role::Title:
      if (step < 0 && titleDepth_ > 0) titleTaken_ = true;
      count(titleDepth_, step);
      return;
    case Role::Pre:
      count(pre_, step);
      afterPreStart_ = step > 0;
      break;
    case Role::Block:
    case Role::Cell:
      break;
  }
  text_.addBreak(*role == Role::Cell ? Break::Cell : Break::Line);
}

void DocumentReader::characters(std::string_view chars) {
  if (titleDepth_ > 0) {
    if (!titleTaken_) title_.add(chars, false);
    return;
  }
  if (hidden_ > 0 || chars.empty()) return;
  if (std::exchange(afterPreStart_, false) && pre_ > 0) {
    if (chars.starts_with("\r")) chars.remove_prefix(1);
    if (chars.starts_with("\n")) chars.remove_prefix(1);
  }
  text_.add(chars, pre_ > 0);
}

DocumentReader& readerOf(void* userData) { return *static_cast<DocumentReader*>(userData); }

void onStartElement(void* userData, const xmlChar* name, const xmlChar**) {
  DocumentReader& reader = readerOf(userData);
  reader.guarded([&] { reader.open(nameOf(name)); });
}

void onEndElement(void* userData, const xmlChar* name) {
  DocumentReader& reader = readerOf(userData);
  reader.guarded([&] { reader.close(nameOf(name)); });
}

void onCharacters(void* userData, const xmlChar* chars, int length) {
  DocumentReader& reader = readerOf(userData);
  reader.guarded([&] {
    reader.characters(std::string_view(reinterpret_cast<const char*>(chars), static_cast<size_t>(std::max(length, 0))));
  });
}

// Elements and characters alone: comments, processing instructions, entity declarations and
// libxml2's errors and warnings have no callback, so they are dropped, and its HTML parser makes
// no tree of its own.
htmlSAXHandler readerCallbacks() {
  htmlSAXHandler callbacks{};
  callbacks.startElement = onStartElement;
  callbacks.endElement = onEndElement;
  callbacks.characters = onCharacters;
  callbacks.ignorableWhitespace = onCharacters;
  callbacks.cdataBlock = onCharacters;
  return callbacks;
}

// libxml2 sets up its tables once per process, before any thread parses.
void initParserOnce() {
  static std::once_flag once;
  std::call_once(once, xmlInitParser);
}

struct ContextFree {
  void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

// The text of `bytes` through libxml2's parser and a DocumentReader.
HtmlText textOf(std::string_view bytes) {
  if (bytes.empty()) return {};
  initParserOnce();
  const std::unique_ptr<htmlParserCtxt, ContextFree> context(
      htmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!context) return {};  // libxml2 found no memory for its context: a reader sees nothing
  DocumentReader reader(context.get());
  *context->sax = readerCallbacks();
  context->userData = &reader;
  // No network, and no limits lifted (HTML_PARSE_HUGE): libxml2 bounds the depth of elements.
  htmlCtxtUseOptions(context.get(), HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER);
  htmlParseDocument(context.get());
  reader.rethrowFailure();
  return reader.take();
}

// libxml2 drops the TAG byte, as every character XML does not allow, which would join the words
// it separates: the text is parsed with spaces in its place, unless it is in an encoding of 16
// or 32 bits, where the byte is part of a character.
constexpr char kTag = '\x16';

// Whether libxml2 reads `bytes` in an encoding of 16 or 32 bits, as it tells by their first four
// bytes: a UTF-16 mark or a NUL among them.
bool isWideEncoding(std::string_view bytes) {
  const std::string_view first = bytes.substr(0, 4);
  return first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF") || first.find('\0') != std::string_view::npos;
}

}  // namespace

bool looksLikeHtml(std::string_view bytes) {
  const std::string head = sniffedHead(bytes);
  std::string_view rest = head;
  for (;;) {
    rest = withoutLeadingBlanks(rest);
    const bool comment = rest.starts_with("<!--"), instruction = rest.starts_with("<?");
    if (!comment && !instruction) return opensHtml(rest);
    const size_t end = comment ? rest.find("-->", 2) : rest.find("?>", 2);
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + (comment ? 3 : 2));
  }
}

HtmlText htmlText(std::string_view bytes) {
  bytes = bytes.substr(0, kLargestHtml);
  if (bytes.find(kTag) == std::string_view::npos || isWideEncoding(bytes)) return textOf(bytes);
  std::string spaced(bytes);
  std::replace(spaced.begin(), spaced.end(), kTag, ' ');
  return textOf(spaced);
}

}  // namespace ftindex
