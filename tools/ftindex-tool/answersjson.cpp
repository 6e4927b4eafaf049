/*
 * Streams query answers to a C stream as JSON, one inline object per key or pair as the query's
 * visitor is called, so no answer is gathered in memory here. For keys and pairs the status is
 * returned only after the document is closed, so a walk that returns an error still leaves
 * complete JSON. A count is checked before anything is written.
 */
#include "answersjson.h"

#include "postings/blockstore.h"

namespace ftindex::tool {

using Layout = JsonWriter::Layout;

void KeysJson::begin() {
  if (begun_) return;
  begun_ = true;
  json_.beginObject();
  json_.key("keys");
  json_.beginArray();
}

void KeysJson::add(std::string_view key, POSTINGSPTR posting) {
  // Read before any output: if this raises, no half-written entry is left behind.
  const NUMPTRS count = readPostingCount(db_.postings(), posting);
  begin();
  json_.beginObject(Layout::Inline);
  json_.key("key");
  json_.string(key);
  json_.key("count");
  json_.number(int64_t{count});
  json_.end();
}

void KeysJson::end() {
  // With no key added, this yields an empty "keys" array.
  begin();
  json_.endAll();
}

Status writeKeys(std::FILE* out, Database& db, const KeyQuery& query) {
  KeysJson keys(out, db);
  Status walked;
  const Status read = statusOf([&] {
    walked = query([&](std::string_view key, POSTINGSPTR posting) { keys.add(key, posting); });
  });
  keys.end();
  // If reading a count raised, the assignment to `walked` never happened, so `read` holds the only
  // error.
  return read.ok() ? walked : read;
}

Status writePairs(std::FILE* out, Database& db, double eps) {
  JsonWriter json(out);
  json.beginObject();
  json.key("pairs");
  json.beginArray();
  const Status walked = near(db, eps, [&](const KeyPair& pair) {
    json.beginObject(Layout::Inline);
    json.key("first");
    json.string(pair.first);
    json.key("second");
    json.string(pair.second);
    json.key("distance");
    json.number(pair.distance);
    json.end();
  });
  json.endAll();
  return walked;
}

Status writeCount(std::FILE* out, const Result<long long>& count) {
  if (!count.ok()) return count.status();
  JsonWriter json(out);
  json.beginObject(Layout::Inline);
  json.key("count");
  json.number(int64_t{*count});
  json.end();
  return Status();
}

}  // namespace ftindex::tool
