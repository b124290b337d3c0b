// The key-value markers of `vault_meta` and the hidden-chat cards of
// `hidden_chats`, on any open connection (inside a transaction or not). The
// schema defaults to "main" and may name an attached database such as "v".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sql/connection.h"

namespace zenfa::RouterRows {

std::optional<std::string> meta(sql::Connection& db, const std::string& k, const std::string& schema = "main");
// None deletes the row; else inserts or replaces it.
void putMeta(sql::Connection& db, const std::string& k, const std::optional<std::string>& v,
             const std::string& schema = "main");
void oweTidy(sql::Connection& db);
bool tidyOwed(sql::Connection& db);
void tidyDone(sql::Connection& db);
void put(sql::Connection& db, const std::string& chatId, const std::string& kind, const std::string& card,
         std::int64_t at);
void remove(sql::Connection& db, const std::string& chatId);

}  // namespace zenfa::RouterRows
