// Old files for the upgrade tests, made from the chain's own steps: the
// layout of a file at version 1, then every step that a file at the wanted
// version has already had, stamped with that version. And a description of
// a file's layout (tables with their columns, indexes, triggers) to compare.
#pragma once

#include <map>
#include <set>
#include <string>

#include "app/db/upgrade_chain.h"
#include "core/sql/connection.h"

namespace zenfa::test {

inline void makeVersionOneLayout(sql::Connection& db) {
    db.exec(
        "CREATE TABLE identity (id TEXT PRIMARY KEY, ed_priv TEXT NOT NULL, x_priv TEXT NOT NULL, "
        "created_at INTEGER NOT NULL);"
        "CREATE TABLE contacts (vesk_id TEXT PRIMARY KEY, onion TEXT NOT NULL, xpub TEXT NOT NULL, "
        "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);"
        "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, peer_id TEXT NOT NULL, "
        "direction TEXT NOT NULL, plaintext TEXT NOT NULL, sent_at INTEGER NOT NULL, "
        "FOREIGN KEY (peer_id) REFERENCES contacts(vesk_id));");
}

inline void makeFileAtVersion(sql::Connection& db, int version) {
    makeVersionOneLayout(db);
    UpgradeContext context{"/nowhere", ""};
    std::vector<std::string> files;
    for (const auto& step : upgradeSteps())
        if (step.below != 0 && step.below <= version) step.run(db, step.below - 1, context, files);
    db.setUserVersion(version);
}

// "table t" -> its columns as "name type notnull default pk"; "index i", "trigger t".
inline std::map<std::string, std::set<std::string>> layoutOf(sql::Connection& db) {
    std::map<std::string, std::set<std::string>> layout;
    for (const auto& entry : db.query("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index', 'trigger')")) {
        std::string type = entry.text("type");
        std::string name = entry.text("name");
        auto& item = layout[type + " " + name];
        if (type != "table") continue;
        for (const auto& column : db.query("SELECT * FROM pragma_table_info(?)", {name}))
            item.insert(column.text("name") + " " + column.text("type") + " " + column.text("notnull") + " " +
                        column.text("dflt_value") + " " + column.text("pk"));
    }
    return layout;
}

}  // namespace zenfa::test
