#include "db/namestore.h"

#include <algorithm>
#include <cassert>

#include "util/le.h"
#include "util/status.h"

namespace ftindex {

std::string encodeDocName(TEXTPTR document, std::string_view name) {
  assert(name.size() <= UINT32_MAX);
  std::string record(NAMEHEADERSIZE, '\0');
  unsigned char* header = reinterpret_cast<unsigned char*>(record.data());
  io::put32(header, document);
  io::put32(header + 4, static_cast<int32_t>(static_cast<uint32_t>(name.size())));
  return record.append(name);
}

size_t decodeDocNames(std::string_view bytes, const std::function<void(const DocName&)>& visit) {
  size_t at = 0;
  while (bytes.size() - at >= NAMEHEADERSIZE) {
    const unsigned char* header = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t length = static_cast<uint32_t>(io::get32(header + 4));
    if (length > bytes.size() - at - NAMEHEADERSIZE) break;  // runs past the end: a torn tail
    if (visit) visit(DocName{io::get32(header), bytes.substr(at + NAMEHEADERSIZE, length)});
    at += NAMEHEADERSIZE + length;
  }
  return at;
}

std::string_view NameStore::bytes() const {
  const size_t size = static_cast<size_t>(file_.size());
  return std::string_view(reinterpret_cast<const char*>(file_.bytes(0, size)), size);
}

int64_t NameStore::wholeEnd() {
  if (!wholeEnd_) wholeEnd_ = static_cast<int64_t>(decodeDocNames(bytes()));
  return *wholeEnd_;
}

void NameStore::append(TEXTPTR document, std::string_view name) {
  const int64_t end = wholeEnd();
  if (end < file_.size()) file_.truncate(end);
  const std::string record = encodeDocName(document, name);
  try {
    file_.writeAt(end, record.data(), record.size());
  } catch (const StatusError&) {
    file_.truncate(end);
    throw;
  }
  wholeEnd_ = end + static_cast<int64_t>(record.size());
}

DocumentNames::DocumentNames(const NameStore& store) {
  const std::string_view bytes = store.bytes();
  tornBytes_ = static_cast<int64_t>(bytes.size() - decodeDocNames(bytes, [&](const DocName& record) {
                                      records_.push_back(record);
                                    }));
  std::vector<DocName> sorted = records_;
  // Stable, so that the records of one document stay in file order and the last one is kept.
  std::ranges::stable_sort(sorted, {}, &DocName::document);
  for (const DocName& record : sorted) {
    if (!byDocument_.empty() && byDocument_.back().document == record.document)
      byDocument_.back() = record;
    else
      byDocument_.push_back(record);
  }
}

std::optional<std::string_view> DocumentNames::nameOf(TEXTPTR document) const {
  auto found = std::ranges::lower_bound(byDocument_, document, {}, &DocName::document);
  if (found == byDocument_.end() || found->document != document) return std::nullopt;
  return found->name;
}

}  // namespace ftindex
