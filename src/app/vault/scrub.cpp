// Scrubbing hidden-chat traces.
#include "app/vault/scrub.h"

#include <vector>

#include "app/vault/vault_router.h"
#include "core/runtime/trace.h"

namespace zenfa::vault {

namespace {

constexpr std::size_t kBatch = 400;

// Runs `statement` (which ends in "IN (") once per batch of at most 400 ids.
void inBatches(sql::Connection& db, const std::string& statement, const std::vector<std::string>& ids) {
    for (std::size_t at = 0; at < ids.size(); at += kBatch) {
        const std::size_t end = std::min(ids.size(), at + kBatch);
        std::string marks;
        sql::Params params;
        for (std::size_t i = at; i < end; ++i) {
            marks += i == at ? "?" : ", ?";
            params.emplace_back(ids[i]);
        }
        db.execute(statement + marks + ")", params);
    }
}

}  // namespace

QCoro::Task<std::set<std::string>> scrubHidden(DbHandle db) {
    VaultRouter router(std::make_shared<SqlRouterStore>([db]() -> QCoro::Task<DbHandle> { co_return db; }),
                       std::make_shared<NoSeal>());
    auto loading = router.load();
    co_await std::move(loading);
    const std::set<std::string> ids = router.ids();
    const auto chats = router.hiddenChats();

    db->exec("PRAGMA secure_delete = 1");
    db->transaction([&] {
        db->exec(
            "DELETE FROM hidden_chats; DELETE FROM vault_meta; DELETE FROM vault_inbox; "
            "DELETE FROM sqlite_sequence WHERE name = 'vault_inbox';");
        const std::vector<std::string> peers(ids.begin(), ids.end());
        for (std::size_t at = 0; at < peers.size(); at += kBatch) {
            const std::vector<std::string> batch(peers.begin() + at,
                                                 peers.begin() + std::min(peers.size(), at + kBatch));
            inBatches(*db, "DELETE FROM sessions WHERE address IN (", batch);
            inBatches(*db, "DELETE FROM peer_identities WHERE address IN (", batch);
            try {
                inBatches(*db, "DELETE FROM pq_restarts WHERE peer IN (", batch);
            } catch (const sql::SqlError& e) {
                trace("scrub: no pq restarts (" + exceptionTypeName(e) + ")");
            }
        }
        std::vector<std::string> draftKeys;
        for (const auto& [id, group] : chats) draftKeys.push_back(group ? "group:" + id : id);
        try {
            inBatches(*db, "DELETE FROM drafts WHERE chat IN (", draftKeys);
        } catch (const sql::SqlError& e) {
            trace("scrub: no drafts (" + exceptionTypeName(e) + ")");
        }
    });
    co_return ids;
}

QCoro::Task<std::set<std::string>> hiddenChatIds(DbHandle db) {
    std::set<std::string> out;
    if (!db->queryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'hidden_chats'")) co_return out;
    for (const auto& row : db->query("SELECT chat_id FROM main.hidden_chats WHERE kind IN ('peer', 'group', 'gone')"))
        out.insert(row.text("chat_id"));
    co_return out;
}

}  // namespace zenfa::vault
