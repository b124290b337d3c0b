// Media chunk rows and their caps.
#include "app/db/rows/media_rows.h"

#include <algorithm>

#include "app/db/rows/row_text.h"

namespace zenfa {

namespace {
constexpr std::int64_t kWeekMs = 604'800'000;
constexpr std::int64_t kSliceExtra = 256;
}  // namespace

std::vector<std::string> unfinishedPastCap(const MediaWeights& weights, const std::set<std::string>& keep) {
    std::int64_t total = 0;
    for (const auto& [id, w] : weights) total += w.bytes;
    std::size_t files = weights.size();
    if (total <= kUnfinishedBytes && files <= kUnfinishedFiles) return {};
    std::vector<std::pair<std::string, MediaWeight>> order;
    for (const auto& [id, w] : weights)
        if (!keep.count(id)) order.emplace_back(id, w);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        bool bigA = a.second.bytes > kUnfinishedBytes, bigB = b.second.bytes > kUnfinishedBytes;
        if (bigA != bigB) return bigA;
        if (a.second.at != b.second.at) return a.second.at < b.second.at;
        return a.first < b.first;
    });
    std::vector<std::string> drop;
    for (const auto& [id, w] : order) {
        if (total <= kUnfinishedBytes && files <= kUnfinishedFiles) break;
        drop.push_back(id);
        total -= w.bytes;
        --files;
    }
    return drop;
}

const MediaWeights& MediaRows::weightsIn(RowSql& db) {
    if (!weights_) {
        auto built = std::make_shared<MediaWeights>();
        for (const auto& row : db.query("SELECT media_id, length(slice) AS n, at FROM media_chunks")) {
            auto& w = (*built)[rowTextOr(row, "media_id")];
            w.bytes += rowInt(row, "n") + kSliceExtra;
            w.at = std::max(w.at, rowInt(row, "at"));
        }
        weights_ = built;
    }
    return *weights_;
}

void MediaRows::reweigh(RowSql& db, const std::string& mediaId) {
    if (!weights_) return;
    auto rows = db.query("SELECT length(slice) AS n, at FROM media_chunks WHERE media_id = ?", {mediaId});
    if (rows.empty()) {
        weights_->erase(mediaId);
        return;
    }
    MediaWeight w;
    for (const auto& row : rows) {
        w.bytes += rowInt(row, "n") + kSliceExtra;
        w.at = std::max(w.at, rowInt(row, "at"));
    }
    (*weights_)[mediaId] = w;
}

QCoro::Task<std::int64_t> MediaRows::putMediaChunk(std::string mediaId, std::int64_t index, std::string slice,
                                                   std::int64_t total, std::optional<std::int64_t> burn,
                                                   std::string sender, std::optional<std::string> groupId) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        // Slices of another slicing of the same file go first.
        if (db.exec("DELETE FROM media_chunks WHERE media_id = ? AND total <> ?", {mediaId, total}) > 0)
            reweigh(db, mediaId);
        auto weights = weights_;
        std::optional<std::int64_t> replaced;
        if (weights)
            replaced = valueInt(db.scalar("SELECT length(slice) AS n FROM media_chunks WHERE media_id = ? AND idx = ? "
                                       "LIMIT 1",
                                       {mediaId, index}));
        std::int64_t now = nowMs();
        db.exec("INSERT OR REPLACE INTO media_chunks (media_id, idx, slice, total, burn, at, sender, group_id) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {mediaId, index, slice, total, optValue(burn), now, sender, optValue(groupId)});
        if (weights && weights == weights_) {
            auto& w = (*weights)[mediaId];
            w.at = now;
            w.bytes += static_cast<std::int64_t>(slice.size()) + kSliceExtra;
            if (replaced) w.bytes -= *replaced + kSliceExtra;
        }
        return rowInt(*db.one("SELECT COUNT(*) c FROM media_chunks WHERE media_id = ?", {mediaId}), "c");
    });
}

QCoro::Task<std::optional<std::string>> MediaRows::mediaChunkSlice(const std::string& mediaId, std::int64_t index) {
    RowSql db = co_await rows();
    co_return valueText(db.scalar("SELECT slice FROM media_chunks WHERE media_id = ? AND idx = ? LIMIT 1", {mediaId, index}));
}

QCoro::Task<std::optional<std::int64_t>> MediaRows::mediaChunkBurn(const std::string& mediaId) {
    RowSql db = co_await rows();
    co_return valueInt(db.scalar("SELECT burn FROM media_chunks WHERE media_id = ? AND burn IS NOT NULL LIMIT 1", {mediaId}));
}

QCoro::Task<std::optional<std::string>> MediaRows::mediaChunkSender(const std::string& mediaId) {
    RowSql db = co_await rows();
    co_return valueText(
        db.scalar("SELECT sender FROM media_chunks WHERE media_id = ? AND sender IS NOT NULL LIMIT 1", {mediaId}));
}

QCoro::Task<std::set<std::int64_t>> MediaRows::heldSlices(const std::string& mediaId) {
    RowSql db = co_await rows();
    std::set<std::int64_t> held;
    for (const auto& row : db.query("SELECT idx FROM media_chunks WHERE media_id = ?", {mediaId}))
        held.insert(rowInt(row, "idx"));
    co_return held;
}

QCoro::Task<std::int64_t> MediaRows::dropMediaChunks(const std::string& mediaId, const std::optional<std::string>& from) {
    RowSql db = co_await rows();
    std::int64_t n = from ? db.exec("DELETE FROM media_chunks WHERE media_id = ? AND sender = ?", {mediaId, *from})
                          : db.exec("DELETE FROM media_chunks WHERE media_id = ?", {mediaId});
    if (n > 0) reweigh(db, mediaId);
    co_return n;
}

QCoro::Task<> MediaRows::noteMediaWant(const std::string& mediaId, const std::string& sender, std::int64_t total,
                                       bool canResend) {
    RowSql db = co_await rows();
    db.exec("INSERT INTO media_wants (media_id, peer_id, total, can_resend, last_at) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT(media_id) DO UPDATE SET last_at = excluded.last_at, total = excluded.total, "
            "can_resend = MAX(can_resend, excluded.can_resend)",
            {mediaId, sender, total, std::int64_t{canResend ? 1 : 0}, nowMs()});
}

QCoro::Task<> MediaRows::dropMediaWant(const std::string& mediaId) {
    RowSql db = co_await rows();
    db.exec("DELETE FROM media_wants WHERE media_id = ?", {mediaId});
}

QCoro::Task<> MediaRows::markMediaAsked(const std::string& mediaId, std::int64_t at) {
    RowSql db = co_await rows();
    db.transaction([&] {
        auto row = db.one("SELECT last_at, asked_at, asks FROM media_wants WHERE media_id = ? LIMIT 1", {mediaId});
        if (!row) return;
        std::int64_t askedAt = rowInt(*row, "asked_at");
        std::int64_t asks = askedAt < 1 || askedAt < rowInt(*row, "last_at") ? 1 : rowInt(*row, "asks") + 1;
        db.exec("UPDATE media_wants SET asked_at = ?, asks = ? WHERE media_id = ?", {at, asks, mediaId});
    });
}

QCoro::Task<RowList> MediaRows::mediaWants() {
    RowSql db = co_await rows();
    co_return db.query("SELECT * FROM media_wants WHERE can_resend = 1");
}

QCoro::Task<std::int64_t> MediaRows::filesInFlightFrom(const std::string& sender, const std::string& leaveOut) {
    RowSql db = co_await rows();
    auto n = db.scalar(
        "SELECT COUNT(DISTINCT c.media_id) FROM media_chunks c WHERE c.sender = ? AND c.media_id <> ? AND "
        "c.media_id IN (SELECT media_id FROM media_wants WHERE peer_id = ?)",
        {sender, leaveOut, sender});
    auto fetches = db.scalar("SELECT COUNT(*) FROM file_fetches WHERE sender = ? AND msg_uid <> ?", {sender, leaveOut});
    co_return valueInt(n).value_or(0) + valueInt(fetches).value_or(0);
}

std::set<std::string> MediaRows::trimIn(RowSql& db, const std::set<std::string>& keep) {
    std::set<std::string> dropped;
    auto drop = unfinishedPastCap(weightsIn(db), keep);
    if (drop.empty()) return dropped;
    db.transaction([&] {
        for (const auto& id : drop) {
            db.exec("DELETE FROM media_chunks WHERE media_id = ?", {id});
            db.exec("DELETE FROM media_wants WHERE media_id = ?", {id});
            dropped.insert(id);
        }
    });
    for (const auto& id : dropped)
        if (weights_) weights_->erase(id);
    return dropped;
}

QCoro::Task<std::set<std::string>> MediaRows::trimUnfinishedMedia(std::set<std::string> keep) {
    RowSql db = co_await rows();
    co_return trimIn(db, keep);
}

QCoro::Task<MediaWeights> MediaRows::unfinishedFiles() {
    RowSql db = co_await rows();
    co_return weightsIn(db);
}

QCoro::Task<> MediaRows::sweepMediaChunks() {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    db.transaction([&] {
        db.exec("DELETE FROM media_chunks WHERE at < ?", {now - kWeekMs});
        std::map<std::string, bool> known;
        for (const auto& row : db.query("SELECT DISTINCT media_id, sender FROM media_chunks WHERE at < ? AND sender "
                                        "IS NOT NULL",
                                        {now - kDayMs})) {
            std::string sender = rowTextOr(row, "sender");
            auto it = known.find(sender);
            if (it == known.end()) {
                bool here =
                    db.one("SELECT 1 FROM contacts WHERE vesk_id = ? AND accepted = ? LIMIT 1", {sender, std::int64_t{1}}) ||
                    db.one("SELECT 1 FROM group_members WHERE vesk_id = ? AND group_id NOT IN (SELECT group_id FROM "
                           "groups WHERE ended_at IS NOT NULL) LIMIT 1",
                           {sender});
                it = known.emplace(sender, here).first;
            }
            if (it->second) continue;
            db.exec("DELETE FROM media_chunks WHERE media_id = ? AND sender = ?", {rowValue(row, "media_id"), sender});
            db.exec("DELETE FROM media_wants WHERE media_id = ?", {rowValue(row, "media_id")});
        }
        db.exec("DELETE FROM media_wants WHERE last_at < ?", {now - kWeekMs});
    });
    dropMediaWeights();
    trimIn(db, {});
}

QCoro::Task<std::optional<std::string>> MediaRows::incomingFilePath(const std::string& uid) {
    RowSql db = co_await rows();
    auto row = db.one("SELECT file_path, media_path FROM messages WHERE msg_uid = ? AND direction = 'in' LIMIT 1", {uid});
    if (!row) co_return std::nullopt;
    if (auto file = rowText(*row, "file_path")) co_return file;
    co_return rowText(*row, "media_path");
}

QCoro::Task<bool> MediaRows::fileNeverCame(const std::string& uid, const std::string& note) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        auto row = db.one("SELECT plaintext FROM messages WHERE msg_uid = ? AND direction = 'in' LIMIT 1", {uid});
        if (!row) return false;
        std::string text;
        for (const std::string& part : {rowTextOr(*row, "plaintext"), note}) {
            if (trimmed(part).empty()) continue;
            text += (text.empty() ? "" : "\n") + part;
        }
        db.exec("UPDATE messages SET plaintext = ?, media_path = NULL, file_path = NULL WHERE msg_uid = ? AND "
                "direction = 'in'",
                {text, uid});
        return true;
    });
}

QCoro::Task<std::optional<RowMap>> MediaRows::sentMediaRow(const std::string& uid) {
    RowSql db = co_await rows();
    co_return db.one("SELECT * FROM messages WHERE msg_uid = ? ORDER BY id LIMIT 1", {uid});
}

}  // namespace zenfa
