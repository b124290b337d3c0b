// Temporary: filled in by the schema, chain and upkeep files.
#include "app/db/schema.h"
#include "app/db/upgrade_chain.h"
#include "app/db/upkeep.h"

namespace zenfa {
void eraseFreedPages(sql::Connection& db) {
    db.query("PRAGMA secure_delete = 1");
    db.query("PRAGMA journal_size_limit = 0");
}
void makeSchema(sql::Connection&) {}
std::vector<std::string> upgradeChain(sql::Connection&, int, const UpgradeContext&) { return {}; }
void runOpenTimeMakers(sql::Connection&, const DbContainer&) {}
void runUpkeep(sql::Connection&) {}
}  // namespace zenfa
