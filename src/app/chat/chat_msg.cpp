#include "app/chat/chat_msg.h"

#include <algorithm>
#include <set>

#include "core/util/json.h"

namespace zenfa {

namespace {

constexpr std::int64_t kUnstoredOrder = std::int64_t{1} << 62;

std::int64_t threadOrderId(std::int64_t rowid) { return rowid < 1 ? kUnstoredOrder : rowid; }

std::optional<std::map<std::string, std::string>> rowPreviewOf(const RowMap& row) {
    const std::string text = rowTextOr(row, "preview");
    if (text.empty()) return std::nullopt;
    try {
        const Json j = Json::parse(text);
        if (!j.is_object()) return std::nullopt;
        std::map<std::string, std::string> out;
        for (auto it = j.begin(); it != j.end(); ++it)
            out[it.key()] = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int comparePoints(const ThreadPoint& a, const ThreadPoint& b) {
    if (a.at != b.at) return a.at < b.at ? -1 : 1;
    const std::int64_t ia = threadOrderId(a.rowid), ib = threadOrderId(b.rowid);
    if (ia != ib) return ia < ib ? -1 : 1;
    return 0;
}

ChatMsg msgOfRow(const RowMap& row) {
    ChatMsg m;
    m.direction = rowTextOr(row, "direction");
    m.plaintext = rowTextOr(row, "plaintext");
    m.time = rowIntOr(row, "written_at").value_or(rowInt(row, "sent_at"));
    m.sentAt = rowIntOr(row, "sent_at");
    m.burnAt = rowIntOr(row, "burn_at");
    m.burnSecs = rowIntOr(row, "burn_secs");
    m.burnUnseen = rowFlag(row, "burn_unseen");
    m.msgUid = rowText(row, "msg_uid");
    m.replyTo = rowText(row, "reply_to");
    m.secure = rowFlag(row, "secure");
    m.edited = rowFlag(row, "edited");
    m.pinned = rowFlag(row, "pinned");
    m.voiceDisguised = rowFlag(row, "voice_disguised");
    m.saved = rowFlag(row, "saved");
    m.delivered = rowFlag(row, "delivered");
    m.viaDev = rowFlag(row, "via_dev");
    m.spoiler = rowFlag(row, "spoiler");
    m.mediaPath = rowText(row, "media_path");
    m.filePath = rowText(row, "file_path");
    m.fileName = rowText(row, "file_name");
    m.sticker = rowText(row, "sticker");
    const std::int64_t sent = rowIntOr(row, "sent").value_or(1);
    m.sending = m.direction == "out" && sent == 0;
    if (sent == -1) m.failed = m.heldBack = true;
    m.rowid = rowInt(row, "rowid");
    m.preview = rowPreviewOf(row);
    return m;
}

std::string rowKey(const ChatMsg& msg) {
    if (msg.welcome) return "welcome";
    if (msg.msgUid) return *msg.msgUid;
    return "r" + std::to_string(msg.rowid);
}

void normaliseRows(std::vector<MsgRef>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MsgRef& a, const MsgRef& b) { return comparePoints(a->point(), b->point()) < 0; });
    std::set<std::string> seen;
    std::vector<MsgRef> kept;
    kept.reserve(rows.size());
    for (auto& r : rows) {
        if (r->msgUid && !seen.insert(*r->msgUid).second) continue;
        kept.push_back(std::move(r));
    }
    rows = std::move(kept);
}

}  // namespace zenfa
