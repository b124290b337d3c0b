// Picking messages of the open chat: which rows are picked, and what the
// picked rows may do (copy their texts, forward them).
#include "app/chat/chat_state.h"

#include <QString>

#include "app/chat/chat_drafts.h"
#include "app/db/rows/row_text.h"
#include "app/session/session.h"

namespace zenfa {

namespace {

bool pickBlank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

// Installers and voice notes are not forwarded as files.
bool pickForwardable(const std::string& name) {
    if (name.empty() || isVoiceName(name)) return false;
    const QString lower = QString::fromStdString(name).toLower();
    for (const char* ext : {".apk", ".aab", ".xapk", ".exe", ".msi", ".msix", ".appx"})
        if (lower.endsWith(QLatin1String(ext))) return false;
    return true;
}

}  // namespace

void ChatState::pick(const MsgRef& row) {
    if (!row || row->welcome) return;
    const std::string key = rowKey(*row);
    if (!picked_.erase(key)) picked_.insert(key);
    rebuild();
}

void ChatState::clearPicks() {
    if (picked_.empty()) return;
    picked_.clear();
    rebuild();
}

std::vector<MsgRef> ChatState::pickedRows() const {
    std::vector<MsgRef> out;
    for (const auto& r : rows_)
        if (picked_.contains(rowKey(*r))) out.push_back(r);
    return out;
}

bool ChatState::leaves(const ChatMsg& row) const {
    if (hooks_->shotsBlocksChat(open_.peerId)) return false;
    if (row.burnSecs || row.burnAt || row.secure || row.spoiler) return false;
    auto v = view();
    return !(v && v->isHidden(open_.peerId));
}

ChatState::PickOffer ChatState::pickOffer() const {
    PickOffer o;
    const std::vector<MsgRef> rows = pickedRows();
    if (rows.empty() || isDev()) return o;
    for (const auto& r : rows)
        if (!leaves(*r)) return o;
    o.textOnly = std::all_of(rows.begin(), rows.end(), [](const MsgRef& r) {
        return !r->sticker && !r->mediaPath && !r->filePath && !r->fileName && !pickBlank(r->plaintext);
    });
    o.filesOnly = !o.textOnly && std::all_of(rows.begin(), rows.end(), [this](const MsgRef& r) {
        if (r->mediaPath) return !hooks_->mediaInflight(r->msgUid.value_or(""));
        return r->filePath && r->fileName && pickForwardable(*r->fileName) &&
               !hooks_->mediaInflight(r->msgUid.value_or(""));
    });
    o.copy = o.textOnly;
    o.forward = o.textOnly || o.filesOnly;
    return o;
}

std::string ChatState::pickedText(const std::vector<MsgRef>& rows) {
    QStringList parts;
    for (const auto& r : rows) parts << QString::fromStdString(r->plaintext).trimmed();
    return parts.join(QStringLiteral("\n\n")).toStdString();
}

void ChatState::takeWords(const std::string& words) {
    takeDraft(composerWith(composer_, words));
    keepDraft();
}

}  // namespace zenfa
