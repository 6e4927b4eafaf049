// The live documents of a database by the names DOCNAMES records for them, read once for a
// command that looks many names up (remove, add --update), and kept up to date by it as it
// removes and inserts documents.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/namestore.h"

namespace ftindex::tool {

class DocumentsByName {
 public:
  // The current record of every document of `names` that is not removed.
  explicit DocumentsByName(const NameStore& names);

  // The live documents recorded under `name`, ascending by offset (the latest last); empty when
  // there are none.
  const std::vector<DocumentRecord>& named(const std::string& name) const;

  // Every name below the directory `dir` (an absolute name): those that start with `dir` and a
  // '/', in byte order.
  std::vector<std::string> namesBelow(const std::string& dir) const;

  // `record` is a live document now; the document at `document` recorded under `name` is not.
  void add(const DocumentRecord& record);
  void forget(const std::string& name, TEXTPTR document);

 private:
  std::map<std::string, std::vector<DocumentRecord>, std::less<>> byName_;
};

}  // namespace ftindex::tool
