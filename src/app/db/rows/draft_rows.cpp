// Draft rows.
#include "app/db/rows/draft_rows.h"

namespace zenfa {

namespace {

DraftChat chatOfKey(const std::string& key) {
    if (key.rfind("group:", 0) == 0) return {key.substr(6), true};
    return {key, false};
}

}  // namespace

std::string draftKey(const std::string& chatId, bool group) { return group ? "group:" + chatId : chatId; }

Draft DraftRows::draftOfRow(const RowMap& row) {
    return {rowTextOr(row, "body"), rowText(row, "reply_to"), rowInt(row, "updated_at"), rowIntOr(row, "burn_secs")};
}

std::vector<DraftChat> spentDraftsIn(RowSql& db, std::int64_t t) {
    std::vector<DraftChat> out;
    for (const auto& row : db.query("SELECT chat, body, updated_at, burn_secs FROM drafts WHERE burn_secs IS NOT NULL")) {
        auto chat = rowText(row, "chat");
        if (chat && DraftRows::draftOfRow(row).spentAt(t)) out.push_back(chatOfKey(*chat));
    }
    return out;
}

QCoro::Task<> DraftRows::putDraft(const std::string& chatId, const Draft& draft, bool group) {
    RowSql db = co_await rows();
    db.exec("INSERT OR REPLACE INTO drafts (chat, body, reply_to, updated_at, burn_secs) VALUES (?, ?, ?, ?, ?)",
            {draftKey(chatId, group), draft.body, optValue(draft.replyTo), draft.updatedAt, optValue(draft.burnSecs)});
}

QCoro::Task<std::optional<Draft>> DraftRows::draftOf(const std::string& chatId, bool group) {
    RowSql db = co_await rows();
    auto row = db.one("SELECT * FROM drafts WHERE chat = ?", {draftKey(chatId, group)});
    if (!row) co_return std::nullopt;
    co_return draftOfRow(*row);
}

QCoro::Task<std::vector<ChatDraft>> DraftRows::drafts() {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    std::vector<ChatDraft> out;
    for (const auto& row : db.query("SELECT * FROM drafts ORDER BY updated_at DESC")) {
        auto chat = rowText(row, "chat");
        if (!chat) continue;
        Draft draft = draftOfRow(row);
        if (draft.spentAt(now)) continue;
        DraftChat key = chatOfKey(*chat);
        out.push_back({key.chat, draft, key.group});
    }
    co_return out;
}

QCoro::Task<> DraftRows::dropDraftRow(const std::string& chatId, bool group) {
    RowSql db = co_await rows();
    db.exec("DELETE FROM drafts WHERE chat = ?", {draftKey(chatId, group)});
}

QCoro::Task<std::vector<DraftChat>> DraftRows::spentDrafts(std::int64_t t) {
    RowSql db = co_await rows();
    co_return spentDraftsIn(db, t);
}

}  // namespace zenfa
