#include "app/send/side_frames.h"

#include <exception>

#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/wire/envelope.h"

namespace zenfa {

namespace {
constexpr std::int64_t kSentOnceMs = 45'000;  // a change sent when queued waits this long before a retry
}  // namespace

SideFrames::SideFrames(AppState& state, AppStateOutbox& outbox) : state_(state), outbox_(outbox) {}
SideFrames::~SideFrames() { *alive_ = false; }

std::int64_t SideFrames::now() const { return Clock::current().nowMs(); }

QCoro::Task<VeskDb*> SideFrames::ownerOf(std::string peer) {
    std::optional<PeerReach> reach = co_await outbox_.ports().reach(peer);
    if (reach && reach->db) co_return reach->db;
    co_return outbox_.ports().liveDb();
}

QCoro::Task<bool> SideFrames::blockedInPass(BlockTest& cache, std::string peer) {
    auto known = cache.find(peer);
    if (known != cache.end()) co_return known->second;
    bool blocked = false;
    try {
        blocked = co_await outbox_.ports().blockedAnywhere(peer);
    } catch (const std::exception&) {
        blocked = false;
    }
    cache[peer] = blocked;
    co_return blocked;
}

QCoro::Task<bool> SideFrames::_heldRow(VeskDb* db, std::string uid) {
    if (!db) co_return true;
    try {
        co_return co_await db->heldBack(uid);
    } catch (const std::exception& e) {
        // Nothing is sent about a message whose state cannot be read.
        trace("held row: not read (" + exceptionTypeName(e) + ")");
    }
    co_return true;
}

// ---- the chat screens' operations --------------------------------------------

QCoro::Task<> SideFrames::editInChat(std::string peer, std::string uid, std::string newText) {
    auto alive = alive_;
    const bool blocked = co_await outbox_.ports().blockedAnywhere(peer);
    if (blocked || !*alive) co_return;
    VeskDb* db = co_await ownerOf(peer);
    if (!db || !*alive) co_return;
    co_await db->queueEdit(uid, peer, newText);
    if (!*alive || outbox_.everydayHeld()) co_return;
    const bool held = co_await db->heldBack(uid);
    if (*alive && !held) _editGo(peer, uid, newText, db, std::nullopt);
}

QCoro::Task<> SideFrames::reactInChat(std::string peer, std::string uid, std::string reaction) {
    auto alive = alive_;
    const bool blocked = co_await outbox_.ports().blockedAnywhere(peer);
    if (blocked || !*alive) co_return;
    VeskDb* db = co_await ownerOf(peer);
    if (!db || !*alive) co_return;
    co_await db->queueFrame(uid, "reaction", peer, reaction);
    const bool held = co_await db->heldBack(uid);
    if (*alive && !held) _frameNow(peer, uid, "reaction", reaction);
}

QCoro::Task<> SideFrames::pinInChat(std::string peer, std::string uid, bool pinned) {
    auto alive = alive_;
    VeskDb* db = co_await ownerOf(peer);
    if (!db || !*alive) co_return;
    co_await db->setPinned(uid, pinned);
    const bool blocked = co_await outbox_.ports().blockedAnywhere(peer);
    if (!*alive) co_return;
    if (blocked) {
        state_.notifyListeners();
        co_return;
    }
    co_await db->queuePin(uid, peer, pinned);
    if (!*alive) co_return;
    state_.notifyListeners();
    if (outbox_.everydayHeld()) co_return;
    const bool held = co_await db->heldBack(uid);
    if (!*alive || held || !pinsInFlight_.insert(uid).second) co_return;
    runPin(peer, uid, pinned, db, std::nullopt);
}

QCoro::Task<> SideFrames::unsendInChat(std::string peer, std::string uid) {
    auto alive = alive_;
    VeskDb* db = co_await ownerOf(peer);
    if (!db || !*alive) co_return;
    co_await db->queueFrame(uid, "unsend", peer, "");
    if (*alive) _frameNow(peer, uid, "unsend", "");
}

// ---- sending one change ------------------------------------------------------

QCoro::Task<bool> SideFrames::_sendFrame(std::string peer, std::string uid, std::string kind, std::string body,
                                         VeskDb* db, std::optional<std::int64_t> writtenAt) {
    auto alive = alive_;
    try {
        wire::WrapOptions options;
        options.sender = outbox_._mySender();
        options.writtenAt = writtenAt.value_or(now());
        if (kind == "unsend") options.unsend = uid;
        else if (kind == "receipt") options.deliveredUid = uid;
        else if (kind != "shots") options.reaction = wire::ReactionFrame{uid, body};
        SendOneOptions how;
        how.takeBack = kind == "unsend";
        const bool went = co_await outbox_._sendOneEnvelope(peer, wire::wrapMessage("", options), how);
        if (!went || !*alive) co_return false;
        VeskDb* owner = db;
        if (!owner) owner = co_await ownerOf(peer);
        if (owner) co_await owner->dropFrame(uid, kind, peer, body);
        co_return true;
    } catch (const std::exception& e) {
        trace(kind + ": " + uid + " still stuck (" + e.what() + ")");
    }
    co_return false;
}

QCoro::Task<bool> SideFrames::sendEdit(std::string peer, std::string uid, std::string newText, VeskDb* db,
                                       std::optional<std::int64_t> writtenAt) {
    auto alive = alive_;
    try {
        wire::WrapOptions options;
        options.sender = outbox_._mySender();
        options.writtenAt = writtenAt.value_or(now());
        options.edit = wire::EditFrame{uid, newText};
        const bool went = co_await outbox_._sendOneEnvelope(peer, wire::wrapMessage("", options));
        if (!went || !*alive) co_return false;
        VeskDb* owner = db;
        if (!owner) owner = co_await ownerOf(peer);
        // Only the edit of this text: a newer one queued meanwhile stays.
        if (owner) co_await owner->dropEdit(uid, newText);
        co_return true;
    } catch (const std::exception& e) {
        trace("edit: " + uid + " still stuck (" + e.what() + ")");
    }
    co_return false;
}

QCoro::Task<bool> SideFrames::_sendPin(std::string peer, std::string uid, bool pinned, VeskDb* db,
                                       std::optional<std::int64_t> writtenAt) {
    auto alive = alive_;
    try {
        wire::WrapOptions options;
        options.sender = outbox_._mySender();
        options.writtenAt = writtenAt.value_or(now());
        options.pin = wire::PinFrame{uid, pinned};
        const bool went = co_await outbox_._sendOneEnvelope(peer, wire::wrapMessage("", options));
        if (!went || !*alive) co_return false;
        VeskDb* owner = db;
        if (!owner) owner = co_await ownerOf(peer);
        if (owner) co_await owner->dropPin(uid, pinned);
        co_return true;
    } catch (const std::exception& e) {
        trace("pin: " + uid + " still stuck (" + e.what() + ")");
    }
    co_return false;
}

void SideFrames::_frameNow(std::string peer, std::string uid, std::string kind, std::string body) {
    if (outbox_.everydayHeld()) return;
    if (!framesInFlight_.insert(kind + " " + uid).second) return;
    runFrame(std::move(peer), std::move(uid), std::move(kind), std::move(body), nullptr, std::nullopt);
}

QCoro::Task<> SideFrames::runFrame(std::string peer, std::string uid, std::string kind, std::string body, VeskDb* db,
                                   std::optional<std::int64_t> writtenAt) {
    auto alive = alive_;
    co_await _sendFrame(peer, uid, kind, body, db, writtenAt);
    if (*alive) framesInFlight_.erase(kind + " " + uid);
}

QCoro::Task<> SideFrames::runPin(std::string peer, std::string uid, bool pinned, VeskDb* db,
                                 std::optional<std::int64_t> writtenAt) {
    auto alive = alive_;
    co_await _sendPin(peer, uid, pinned, db, writtenAt);
    if (*alive) pinsInFlight_.erase(uid);
}

void SideFrames::_editGo(std::string peer, std::string uid, std::string newText, VeskDb* db,
                         std::optional<std::int64_t> writtenAt) {
    if (!editsInFlight_.insert(uid).second) {
        editsWaiting_.insert(uid);
        return;
    }
    runEdit(std::move(peer), std::move(uid), std::move(newText), db, writtenAt);
}

QCoro::Task<> SideFrames::runEdit(std::string peer, std::string uid, std::string newText, VeskDb* db,
                                  std::optional<std::int64_t> writtenAt) {
    auto alive = alive_;
    co_await sendEdit(peer, uid, newText, db, writtenAt);
    if (!*alive) co_return;
    editsInFlight_.erase(uid);
    if (editsWaiting_.erase(uid) == 0 || outbox_.everydayHeld()) co_return;
    try {
        VeskDb* owner = db;
        if (!owner) owner = co_await ownerOf(peer);
        if (!owner || !*alive) co_return;
        std::optional<RowMap> next = co_await owner->queuedEdit(uid);
        if (!next || rowTextOr(*next, "new_text") == newText) co_return;
        const bool blocked = co_await outbox_.ports().blockedAnywhere(peer);
        if (blocked || !*alive) co_return;
        const bool held = co_await owner->heldBack(uid);
        if (held || !*alive) co_return;
        _editGo(peer, uid, rowTextOr(*next, "new_text"), owner, rowIntOr(*next, "at"));
    } catch (const std::exception& e) {
        trace("edit: next one waits (" + exceptionTypeName(e) + ")");
    }
}

// ---- redelivery passes ---------------------------------------------------------

// One pass over the live database, then the open vault's, with one block
// answer per peer; a hold that starts on the way ends the pass.
QCoro::Task<> SideFrames::eachDatabase(QCoro::Task<> (SideFrames::*drainIn)(VeskDb*, BlockTest&, bool&)) {
    if (outbox_.everydayHeld()) co_return;
    BlockTest blocks;
    bool stop = false;
    auto alive = alive_;
    const std::vector<VeskDb*> dbs{outbox_.ports().liveDb(), outbox_.ports().vaultDb()};
    for (VeskDb* db : dbs) {
        if (!db || stop || !*alive) continue;
        co_await (this->*drainIn)(db, blocks, stop);
    }
}

QCoro::Task<> SideFrames::_drainEdits() { return eachDatabase(&SideFrames::drainEditsIn); }

QCoro::Task<> SideFrames::drainEditsIn(VeskDb* db, BlockTest& blocks, bool& stop) {
    auto alive = alive_;
    std::set<std::string> held;
    RowList rows;
    try {
        held = co_await outbox_.ports().heldOf(db);
        rows = co_await db->unsentEdits(held);
    } catch (const std::exception&) {
        co_return;  // this database waits for the next pass
    }
    for (const RowMap& row : rows) {
        if (!*alive) co_return;
        const std::string uid = rowTextOr(row, "msg_uid"), peer = rowTextOr(row, "peer_id");
        const std::string text = rowTextOr(row, "new_text");
        const bool blocked = co_await blockedInPass(blocks, peer);
        if (!*alive) co_return;
        if (blocked) {
            try {
                co_await db->dropEdit(uid);
            } catch (const std::exception& e) {
                trace("edit: blocked row not dropped (" + exceptionTypeName(e) + ")");
            }
            continue;
        }
        if (now() - rowInt(row, "at") < kSentOnceMs || editsInFlight_.contains(uid) || held.contains(peer)) continue;
        const bool heldBack = co_await _heldRow(db, uid);
        if (!*alive) co_return;
        if (heldBack) continue;
        if (outbox_.everydayHeld()) {
            stop = true;
            co_return;
        }
        try {
            const std::string table = "edits_out", where = "msg_uid = ? AND new_text = ?";
            Params args{uid, text};
            co_await db->tried(table, where, args, rowInt(row, "tries"), now());
        } catch (const std::exception&) {
            continue;
        }
        if (*alive) _editGo(peer, uid, text, db, rowIntOr(row, "at"));
    }
}

QCoro::Task<> SideFrames::_drainPins() { return eachDatabase(&SideFrames::drainPinsIn); }

QCoro::Task<> SideFrames::drainPinsIn(VeskDb* db, BlockTest& blocks, bool& stop) {
    auto alive = alive_;
    std::set<std::string> held;
    RowList rows;
    try {
        held = co_await outbox_.ports().heldOf(db);
        rows = co_await db->unsentPins(held);
    } catch (const std::exception&) {
        co_return;
    }
    for (const RowMap& row : rows) {
        if (!*alive) co_return;
        const std::string uid = rowTextOr(row, "msg_uid"), peer = rowTextOr(row, "peer_id");
        const bool pinned = rowFlag(row, "pinned");
        const bool blocked = co_await blockedInPass(blocks, peer);
        if (!*alive) co_return;
        if (blocked) {
            try {
                co_await db->dropPin(uid, pinned);
            } catch (const std::exception& e) {
                trace("pin: blocked row not dropped (" + exceptionTypeName(e) + ")");
            }
            continue;
        }
        if (now() - rowInt(row, "at") < kSentOnceMs || pinsInFlight_.contains(uid) || held.contains(peer)) continue;
        const bool heldBack = co_await _heldRow(db, uid);
        if (!*alive) co_return;
        if (heldBack) continue;
        if (outbox_.everydayHeld()) {
            stop = true;
            co_return;
        }
        if (!pinsInFlight_.insert(uid).second) continue;
        try {
            const std::string table = "pins_out", where = "msg_uid = ? AND pinned = ?";
            Params args{uid, std::int64_t{pinned ? 1 : 0}};
            co_await db->tried(table, where, args, rowInt(row, "tries"), now());
        } catch (const std::exception&) {
            if (*alive) pinsInFlight_.erase(uid);
            continue;
        }
        if (*alive) runPin(peer, uid, pinned, db, rowIntOr(row, "at"));
    }
}

QCoro::Task<> SideFrames::_drainFrames() { return eachDatabase(&SideFrames::drainFramesIn); }

QCoro::Task<> SideFrames::drainFramesIn(VeskDb* db, BlockTest& blocks, bool& stop) {
    auto alive = alive_;
    std::set<std::string> held;
    RowList rows;
    try {
        held = co_await outbox_.ports().heldOf(db);
        // Peers that wait for their card are left out frame by frame below.
        rows = co_await db->unsentFrames(held);
    } catch (const std::exception&) {
        co_return;
    }
    for (const RowMap& row : rows) {
        if (!*alive) co_return;
        const std::string uid = rowTextOr(row, "msg_uid"), peer = rowTextOr(row, "peer_id");
        const std::string kind = rowTextOr(row, "kind"), body = rowTextOr(row, "body");
        if (outbox_.ports().waitsForCard(peer)) continue;
        if (kind != "unsend") {
            const bool blocked = co_await blockedInPass(blocks, peer);
            if (!*alive) co_return;
            if (blocked) {
                try {
                    co_await db->dropFrame(uid, kind, peer, body);
                } catch (const std::exception& e) {
                    trace(kind + ": blocked row not dropped (" + exceptionTypeName(e) + ")");
                }
                continue;
            }
        }
        // A receipt was never sent when it was queued; every other kind was.
        if (kind != "receipt" && now() - rowInt(row, "at") < kSentOnceMs) continue;
        if (held.contains(peer)) continue;
        if (kind == "reaction") {
            const bool heldBack = co_await _heldRow(db, uid);
            if (!*alive) co_return;
            if (heldBack) continue;
        }
        if (outbox_.everydayHeld()) {
            stop = true;
            co_return;
        }
        const std::string key = kind + " " + uid;
        if (!framesInFlight_.insert(key).second) continue;
        try {
            const std::string table = "frames_out", where = "msg_uid = ? AND kind = ? AND peer_id = ? AND body = ?";
            Params args{uid, kind, peer, body};
            co_await db->tried(table, where, args, rowInt(row, "tries"), now());
        } catch (const std::exception&) {
            if (*alive) framesInFlight_.erase(key);
            continue;
        }
        if (*alive) runFrame(peer, uid, kind, body, db, rowIntOr(row, "at"));
    }
}

}  // namespace zenfa
