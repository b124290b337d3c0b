// Draft rows: a chat's unsent text, kept across locks and restarts, and the
// drafts typed under a disappearing-message timer that are spent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db/rows/row_access.h"

namespace zenfa {

struct Draft {
    std::string body;
    std::optional<std::string> replyTo;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> burnSecs;
    bool operator==(const Draft&) const = default;
    // Spent once its timer has run from its last change.
    bool spentAt(std::int64_t t) const { return burnSecs && t >= updatedAt + *burnSecs * 1000; }
};

struct ChatDraft {
    std::string chat;
    Draft draft;
    bool group = false;
};

struct DraftChat {
    std::string chat;
    bool group = false;
    bool operator==(const DraftChat&) const = default;
};

// The draft key: the chat id, or "group:" + the id for a group.
std::string draftKey(const std::string& chatId, bool group);
std::vector<DraftChat> spentDraftsIn(RowSql& db, std::int64_t t);

class DraftRows : protected virtual RowAccess {
public:
    QCoro::Task<> putDraft(const std::string& chatId, const Draft& draft, bool group);
    QCoro::Task<std::optional<Draft>> draftOf(const std::string& chatId, bool group);
    // Newest first, without those spent now.
    QCoro::Task<std::vector<ChatDraft>> drafts();
    QCoro::Task<> dropDraftRow(const std::string& chatId, bool group);
    QCoro::Task<std::vector<DraftChat>> spentDrafts(std::int64_t t);

    static Draft draftOfRow(const RowMap& row);
};

}  // namespace zenfa
