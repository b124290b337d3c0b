// The full-text index of messages: writing entries when a row is saved or
// edited, filling it in batches for rows older than the index, and the
// searches across all chats and inside one chat. User text reaches the
// index only as a bound MATCH parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db/rows/row_access.h"
#include "app/db/rows/row_text.h"

namespace zenfa {

struct SearchPos {
    std::int64_t at = 0;
    std::int64_t id = 0;
    bool operator==(const SearchPos&) const = default;
};

struct SearchFill {
    std::int64_t at = 0;
    std::int64_t to = 0;
};

// Replaces the entry of message `id` with the body of `row` (none when the
// body is blank).
void indexSearchRow(RowSql& db, std::int64_t id, const RowMap& row);

// An FTS5 expression that finds every word typed, each as a prefix, whatever
// characters the text holds (quotes, operators, brackets are only text).
std::string ftsMatch(const std::string& typed);

RowList runSearchQuery(RowSql& db, const std::optional<std::string>& match, SearchKind kind);
std::vector<SearchPos> chatHitsIn(RowSql& db, const std::string& match, const std::optional<std::string>& groupId,
                                  const std::string& peerId, bool wordsOnly);
std::optional<SearchPos> chatStartIn(RowSql& db, std::int64_t id, const std::optional<std::string>& groupId,
                                     const std::string& peerId);
std::optional<SearchPos> chatEndIn(RowSql& db, std::int64_t id, const std::optional<std::string>& groupId,
                                   const std::string& peerId);

class SearchRows : protected virtual RowAccess {
public:
    // One batch of at most 300 rows of the back-fill.
    QCoro::Task<SearchFill> fillSearchIndex();
    // At most 300 rows, newest first.
    QCoro::Task<RowList> searchMessages(const std::optional<std::string>& match, SearchKind kind);
    QCoro::Task<std::vector<SearchPos>> chatHits(const std::string& match, const std::optional<std::string>& groupId,
                                    const std::string& peerId, bool wordsOnly);
    QCoro::Task<std::optional<SearchPos>> chatStartAbove(std::int64_t id, const std::optional<std::string>& groupId,
                                            const std::string& peerId);
    QCoro::Task<std::optional<SearchPos>> chatEndBelow(std::int64_t id, const std::optional<std::string>& groupId,
                                          const std::string& peerId);
};

}  // namespace zenfa
