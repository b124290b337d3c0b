// The message search index and its queries.
#include "app/db/rows/search_rows.h"

#include <algorithm>

#include <QString>
#include <QRegularExpression>
#include <QStringList>

namespace zenfa {

namespace {

constexpr std::int64_t kUnstored = std::int64_t{1} << 62;

// Orders by written time, then id; an id below 1 sorts after stored rows.
bool byWritten(const SearchPos& a, const SearchPos& b) {
    if (a.at != b.at) return a.at < b.at;
    std::int64_t ia = a.id < 1 ? kUnstored : a.id;
    std::int64_t ib = b.id < 1 ? kUnstored : b.id;
    return ia < ib;
}

SearchPos posOf(const RowMap& row) { return {rowWrittenAt(row), rowInt(row, "id")}; }

struct ChatWhere {
    std::string sql;
    Params params;
};

ChatWhere chatWhere(const std::optional<std::string>& groupId, const std::string& peerId, const char* alias) {
    std::string a = alias;
    if (groupId) return {a + "group_id = ?", {*groupId}};
    return {a + "peer_id = ? AND " + a + "group_id IS NULL", {peerId}};
}

}  // namespace

void indexSearchRow(RowSql& db, std::int64_t id, const RowMap& row) {
    db.exec("DELETE FROM msg_fts WHERE rowid = ?", {id});
    std::string body = searchBody(row);
    if (!trimmed(body).empty()) db.exec("INSERT INTO msg_fts (rowid, body) VALUES (?, ?)", {id, body});
}

std::string ftsMatch(const std::string& typed) {
    // Fold the way the entries are folded, then quote every word: inside
    // double quotes FTS5 reads everything as plain text.
    QString folded = QString::fromStdString(foldForSearch(typed));
    QStringList words = folded.split(QRegularExpression(QStringLiteral("[\\s\\p{P}\\p{S}]+")), Qt::SkipEmptyParts);
    std::string match;
    for (const QString& word : words) {
        std::string w = word.toStdString();
        std::string quoted = "\"";
        for (char c : w) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"*";
        if (!match.empty()) match += ' ';
        match += quoted;
    }
    return match;
}

RowList runSearchQuery(RowSql& db, const std::optional<std::string>& match, SearchKind kind) {
    if (!match && kind == SearchKind::all) return {};
    if (match && trimmed(*match).empty()) return {};  // nothing typed that could be found
    std::vector<std::string> where;
    Params params;
    if (match) {
        where.push_back("msg_fts MATCH ?");
        params.push_back(*match);
    }
    where.push_back("m.peer_id NOT IN (SELECT vesk_id FROM contacts WHERE blocked = 1)");
    where.push_back(
        "((m.group_id IS NOT NULL AND m.group_id IN (SELECT group_id FROM groups)) OR (m.group_id IS NULL AND "
        "(m.direction = 'out' OR m.peer_id IN (SELECT vesk_id FROM contacts WHERE accepted = 1))))");
    where.push_back("NOT (m.direction = 'in' AND m.burn_secs IS NOT NULL AND (m.burn_at IS NULL OR m.burn_unseen = 1))");
    if (std::string k = kindWhere(kind); !k.empty()) where.push_back(k);
    std::string cond;
    for (const auto& w : where) cond += (cond.empty() ? "" : " AND ") + w;
    const std::string columns =
        "m.id, m.msg_uid, m.peer_id, m.group_id, m.direction, m.plaintext, m.sent_at, m.written_at, m.media_path, "
        "m.file_path, m.file_name, m.poll, m.preview";
    std::string sql = match ? "SELECT " + columns + " FROM msg_fts JOIN messages m ON m.id = msg_fts.rowid WHERE " +
                                  cond + " ORDER BY msg_fts.rowid DESC LIMIT 300"
                            : "SELECT " + columns + " FROM messages m WHERE " + cond + " ORDER BY m.id DESC LIMIT 300";
    return db.query(sql, params);
}

std::vector<SearchPos> chatHitsIn(RowSql& db, const std::string& match, const std::optional<std::string>& groupId,
                                  const std::string& peerId, bool wordsOnly) {
    if (trimmed(match).empty()) return {};
    ChatWhere chat = chatWhere(groupId, peerId, "m.");
    std::string sql =
        "SELECT m.id, m.written_at, m.sent_at FROM msg_fts JOIN messages m ON m.id = msg_fts.rowid "
        "WHERE msg_fts MATCH ? AND " + chat.sql + " AND m.sticker IS NULL AND (m.burn_at IS NULL OR m.burn_at > ?)";
    Params params{match};
    params.insert(params.end(), chat.params.begin(), chat.params.end());
    params.push_back(Clock::current().nowMs());
    if (groupId) sql += " AND m.peer_id NOT IN (SELECT vesk_id FROM contacts WHERE blocked = 1)";
    if (wordsOnly)
        sql += " AND NOT (m.direction = 'in' AND (m.media_path IS NOT NULL OR m.file_path IS NOT NULL OR "
               "m.file_name IS NOT NULL))";
    sql += " ORDER BY msg_fts.rowid DESC LIMIT 5000";
    std::vector<SearchPos> hits;
    for (const auto& row : db.query(sql, params)) hits.push_back(posOf(row));
    std::sort(hits.begin(), hits.end(), byWritten);
    return hits;
}

std::optional<SearchPos> chatStartIn(RowSql& db, std::int64_t id, const std::optional<std::string>& groupId,
                                     const std::string& peerId) {
    ChatWhere chat = chatWhere(groupId, peerId, "");
    Params params{id};
    params.insert(params.end(), chat.params.begin(), chat.params.end());
    params.push_back(Clock::current().nowMs());
    auto anchor = db.one("SELECT id, written_at, sent_at FROM messages WHERE id = ? AND " + chat.sql +
                             " AND (burn_at IS NULL OR burn_at > ?)",
                         params);
    if (!anchor) return std::nullopt;
    SearchPos a = posOf(*anchor);
    Params before = chat.params;
    before.insert(before.end(), {a.at, a.at, a.id});
    auto rows = db.query("SELECT id, written_at, sent_at FROM messages WHERE " + chat.sql +
                             " AND written_at <= ? AND (written_at < ? OR id < ?)"
                             " ORDER BY written_at DESC, id DESC LIMIT 30",
                         before);
    return rows.empty() ? a : posOf(rows.back());
}

std::optional<SearchPos> chatEndIn(RowSql& db, std::int64_t id, const std::optional<std::string>& groupId,
                                   const std::string& peerId) {
    ChatWhere chat = chatWhere(groupId, peerId, "");
    Params params{id};
    params.insert(params.end(), chat.params.begin(), chat.params.end());
    auto anchor = db.one("SELECT id, written_at, sent_at FROM messages WHERE id = ? AND " + chat.sql, params);
    if (!anchor) return std::nullopt;
    SearchPos a = posOf(*anchor);
    Params after = chat.params;
    after.insert(after.end(), {a.at, a.at, a.id});
    auto rows = db.query("SELECT id, written_at, sent_at FROM messages WHERE " + chat.sql +
                             " AND written_at >= ? AND (written_at > ? OR id > ?)"
                             " ORDER BY written_at ASC, id ASC LIMIT 61",
                         after);
    if (rows.size() > 60) return posOf(rows[59]);
    return std::nullopt;
}

QCoro::Task<SearchFill> SearchRows::fillSearchIndex() {
    RowSql db = co_await rows();
    auto meta = [&](const char* key) {
        return valueInt(db.scalar("SELECT v FROM search_meta WHERE k = ?", {std::string(key)})).value_or(0);
    };
    std::int64_t to = meta("fill_to");
    std::int64_t at = meta("fill_at");
    if (at >= to) co_return {at, to};
    co_return db.inTx([&] {
        auto rows = db.query(
            "SELECT id, plaintext, poll, file_name, preview, sticker FROM messages WHERE id > ? AND id <= ? "
            "ORDER BY id ASC LIMIT 300",
            {at, to});
        std::int64_t reached = rows.empty() ? to : rowInt(rows.back(), "id");
        for (const auto& row : rows) indexSearchRow(db, rowInt(row, "id"), row);
        db.exec("INSERT OR REPLACE INTO search_meta (k, v) VALUES ('fill_at', ?)", {reached});
        return SearchFill{reached, to};
    });
}

QCoro::Task<RowList> SearchRows::searchMessages(const std::optional<std::string>& match, SearchKind kind) {
    RowSql db = co_await rows();
    RowList rows = runSearchQuery(db, match, kind);
    std::stable_sort(rows.begin(), rows.end(), [](const RowMap& a, const RowMap& b) {
        std::int64_t wa = rowWrittenAt(a), wb = rowWrittenAt(b);
        if (wa != wb) return wa > wb;
        return rowInt(a, "id") > rowInt(b, "id");
    });
    co_return rows;
}

QCoro::Task<std::vector<SearchPos>> SearchRows::chatHits(const std::string& match, const std::optional<std::string>& groupId,
                                            const std::string& peerId, bool wordsOnly) {
    RowSql db = co_await rows();
    co_return chatHitsIn(db, match, groupId, peerId, wordsOnly);
}

QCoro::Task<std::optional<SearchPos>> SearchRows::chatStartAbove(std::int64_t id, const std::optional<std::string>& groupId,
                                                    const std::string& peerId) {
    RowSql db = co_await rows();
    co_return chatStartIn(db, id, groupId, peerId);
}

QCoro::Task<std::optional<SearchPos>> SearchRows::chatEndBelow(std::int64_t id, const std::optional<std::string>& groupId,
                                                  const std::string& peerId) {
    RowSql db = co_await rows();
    co_return chatEndIn(db, id, groupId, peerId);
}

}  // namespace zenfa
