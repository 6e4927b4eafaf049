/*
 * Counts the open scopes of a database and clears its cache when the first opens and when the last
 * closes.
 */
#include "common/commandscope.h"

namespace ftindex {
namespace {

void rememberSizes(Database& db, bool on) {
  db.fpbtree.rememberSize(on);
  db.fppost.rememberSize(on);
  db.fptext.rememberSize(on);
}

// Drops everything the command kept.
void forget(Database& db) {
  if (db.cache.pages) clearPages(*db.cache.pages);
  db.cache.postingsHeaderKnown.reset();
  rememberSizes(db, false);
}

}  // namespace

CommandScope::CommandScope(Database& db) : db_(db) {
  // The old count is tested, so a nested scope leaves the cache as it is.
  if (db_.cache.scopes++ > 0) return;
  forget(db_);
  if (db_.tuning.rememberSizes) rememberSizes(db_, true);
}

CommandScope::~CommandScope() {
  if (--db_.cache.scopes == 0) forget(db_);
}

}  // namespace ftindex
