// vault_meta markers and hidden-chat cards.
#include "app/db/router_rows.h"

namespace zenfa::RouterRows {

namespace {

std::string table(const std::string& schema, const char* name) {
    // Schema names come from this program ("main", "v"), never from outside.
    if (schema != "main" && schema != "v") throw std::invalid_argument("unknown schema " + schema);
    return schema + "." + name;
}

}  // namespace

std::optional<std::string> meta(sql::Connection& db, const std::string& k, const std::string& schema) {
    auto row = db.queryOne("SELECT v FROM " + table(schema, "vault_meta") + " WHERE k = ? LIMIT 1", {k});
    if (!row) return std::nullopt;
    return row->optText("v");
}

void putMeta(sql::Connection& db, const std::string& k, const std::optional<std::string>& v,
             const std::string& schema) {
    if (!v) db.execute("DELETE FROM " + table(schema, "vault_meta") + " WHERE k = ?", {k});
    else db.execute("INSERT OR REPLACE INTO " + table(schema, "vault_meta") + " (k, v) VALUES (?, ?)", {k, *v});
}

void oweTidy(sql::Connection& db) { putMeta(db, "tidy_owed", "1"); }

bool tidyOwed(sql::Connection& db) { return meta(db, "tidy_owed").has_value(); }

void tidyDone(sql::Connection& db) { putMeta(db, "tidy_owed", std::nullopt); }

void put(sql::Connection& db, const std::string& chatId, const std::string& kind, const std::string& card,
         std::int64_t at) {
    db.execute("INSERT OR REPLACE INTO main.hidden_chats (chat_id, kind, card, at) VALUES (?, ?, ?, ?)",
               {chatId, kind, card, at});
}

void remove(sql::Connection& db, const std::string& chatId) {
    db.execute("DELETE FROM main.hidden_chats WHERE chat_id = ?", {chatId});
}

}  // namespace zenfa::RouterRows
