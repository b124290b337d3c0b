#include "app/files/drop_fetch.h"

#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/db/writer_turn.h"
#include "app/files/drop_texts.h"

namespace zenfa {

namespace {

constexpr const char* kColumns =
    "msg_uid, sender, group_id, wire, back_pair, size, path, state, tries, next_at, at";

// The connection, once a filing pass that holds it open lets callers in.
QCoro::Task<RowSql> sqlOf(VeskDb& db) {
    auto opening = db.open();
    DbHandle handle = co_await std::move(opening);
    if (WriterTurn::blocks(*handle)) {
        auto waiting = WriterTurn::wait(*handle);
        co_await std::move(waiting);
    }
    co_return RowSql(std::move(handle));
}

std::vector<DropFetch> fetchesOf(const RowList& rows) {
    std::vector<DropFetch> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(DropFetch::fromRow(row));
    return out;
}

std::int64_t numberOf(const RowMap& row, const std::string& column) {
    const RowValue& v = rowValue(row, column);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
}

}  // namespace

DropFetch DropFetch::fromRow(const RowMap& row) {
    DropFetch f;
    f.msgUid = rowTextOr(row, "msg_uid");
    f.sender = rowTextOr(row, "sender");
    f.groupId = rowText(row, "group_id");
    f.wire = rowTextOr(row, "wire");
    f.backPair = numberOf(row, "back_pair") == 1;
    f.size = numberOf(row, "size");
    f.path = rowTextOr(row, "path");
    f.state = numberOf(row, "state");
    f.tries = numberOf(row, "tries");
    f.nextAt = numberOf(row, "next_at");
    f.at = numberOf(row, "at");
    return f;
}

QCoro::Task<bool> noteFetch(VeskDb& db, DropFetch row) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    co_return sql.inTx([&] {
        if (sql.one("SELECT 1 FROM file_fetches WHERE msg_uid = ?", {row.msgUid})) return false;
        sql.exec(
            "INSERT OR IGNORE INTO file_fetches (msg_uid, sender, group_id, wire, back_pair, size, path, state, at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {row.msgUid, row.sender, optValue(row.groupId), row.wire, std::int64_t{row.backPair ? 1 : 0}, row.size,
             row.path, row.state, row.at});
        return true;
    });
}

QCoro::Task<std::optional<DropFetch>> fetchOf(VeskDb& db, std::string msgUid) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    auto row = sql.one(std::string("SELECT ") + kColumns + " FROM file_fetches WHERE msg_uid = ?", {msgUid});
    if (!row) co_return std::nullopt;
    co_return DropFetch::fromRow(*row);
}

QCoro::Task<std::vector<DropFetch>> dueFetches(VeskDb& db, std::int64_t now) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    co_return fetchesOf(sql.query(
        std::string("SELECT ") + kColumns + " FROM file_fetches WHERE next_at <= ? ORDER BY at ASC, msg_uid ASC",
        {now}));
}

QCoro::Task<std::vector<DropFetch>> allFetches(VeskDb& db) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    co_return fetchesOf(sql.query(std::string("SELECT ") + kColumns + " FROM file_fetches ORDER BY at ASC"));
}

QCoro::Task<std::vector<DropFetch>> filedFetches(VeskDb& db) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    co_return fetchesOf(
        sql.query(std::string("SELECT ") + kColumns + " FROM file_fetches WHERE state >= 4 ORDER BY at ASC"));
}

QCoro::Task<void> fetchState(VeskDb& db, std::string msgUid, std::int64_t state) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    sql.exec("UPDATE file_fetches SET state = ?, next_at = 0 WHERE msg_uid = ?", {state, msgUid});
}

QCoro::Task<void> fetchTried(VeskDb& db, std::string msgUid, std::int64_t tries, std::int64_t now) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    sql.exec("UPDATE file_fetches SET tries = ?, next_at = ? WHERE msg_uid = ?",
             {tries, now + fetchRetryDelay(tries), msgUid});
}

QCoro::Task<void> fetchPath(VeskDb& db, std::string msgUid, std::string path) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    sql.exec("UPDATE file_fetches SET path = ? WHERE msg_uid = ?", {path, msgUid});
}

QCoro::Task<void> dropFetchRow(VeskDb& db, std::string msgUid) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    sql.exec("DELETE FROM file_fetches WHERE msg_uid = ?", {msgUid});
}

QCoro::Task<std::int64_t> fetchesFrom(VeskDb& db, std::string sender, std::string exceptUid) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    const auto n = valueInt(
        sql.scalar("SELECT COUNT(*) FROM file_fetches WHERE sender = ? AND msg_uid <> ?", {sender, exceptUid}));
    co_return n.value_or(0);
}

QCoro::Task<void> noteSeen(VeskDb& db, std::string fileId, std::int64_t now) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    sql.inTx([&] {
        sql.exec("INSERT OR IGNORE INTO file_seen (file_id, at) VALUES (?, ?)", {fileId, now});
        sql.exec("DELETE FROM file_seen WHERE at < ?", {now - kSeenKeptMs});
    });
}

QCoro::Task<std::optional<std::string>> fetchRefused(VeskDb& db, std::string fileId) {
    auto opening = sqlOf(db);
    RowSql sql = co_await std::move(opening);
    if (sql.one("SELECT 1 FROM file_seen WHERE file_id = ?", {fileId})) co_return std::string("a file already here");
    const auto open = valueInt(sql.scalar("SELECT COUNT(*) FROM file_fetches")).value_or(0);
    if (open >= kOpenFetchesMost) co_return std::string("too many coming");
    co_return std::nullopt;
}

}  // namespace zenfa
