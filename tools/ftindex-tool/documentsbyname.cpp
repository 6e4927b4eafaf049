/*
 * Keeps a sorted map from each name to its live records, filled once from the name store. Lookups
 * read only this map, so a command that changes the database must call add and forget itself. A
 * name stays a key only while it has a document, which namesBelow relies on.
 */
#include "documentsbyname.h"

#include <algorithm>

namespace ftindex::tool {

DocumentsByName::DocumentsByName(const NameStore& names) {
  for (DocumentRecord& record : DocumentNames(names).liveDocuments()) add(record);
}

const std::vector<DocumentRecord>& DocumentsByName::named(const std::string& name) const {
  static const std::vector<DocumentRecord> kNone;
  const auto found = byName_.find(name);
  return found == byName_.end() ? kNone : found->second;
}

std::vector<std::string> DocumentsByName::namesBelow(const std::string& dir) const {
  // The closing '/' keeps /t/ab out of /t/a. Names with one prefix lie side by side in the map, so
  // the scan can stop at the first other.
  const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
  std::vector<std::string> names;
  for (auto at = byName_.lower_bound(prefix); at != byName_.end() && at->first.starts_with(prefix); ++at)
    names.push_back(at->first);
  return names;
}

// liveDocuments() ascends by document, and a document inserted later lies further on, so
// appending keeps each name's documents ascending.
void DocumentsByName::add(const DocumentRecord& record) {
  std::vector<DocumentRecord>& documents = byName_[record.name];
  documents.insert(std::ranges::upper_bound(documents, record.document, {}, &DocumentRecord::document), record);
}

void DocumentsByName::forget(const std::string& name, TEXTPTR document) {
  const auto found = byName_.find(name);
  if (found == byName_.end()) return;
  std::erase_if(found->second, [&](const DocumentRecord& record) { return record.document == document; });
  if (found->second.empty()) byName_.erase(found);
}

}  // namespace ftindex::tool
