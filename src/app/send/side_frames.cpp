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

// One queue table as the redelivery pass walks it: which rows wait, how a row
// is named in flight, which tests it passes and how it goes.
struct SideFrames::Lane {
    std::string name;  // the trace word of a blocked row that was not dropped
    std::string table, where;
    QCoro::Task<RowList> (*unsent)(VeskDb*, std::set<std::string>);
    std::set<std::string> SideFrames::*inFlight;
    std::string (*key)(const RowMap&);
    Params (*args)(const RowMap&);
    // Frames to a peer that waits for its card wait with it.
    bool cardWaits = false;
    bool (*blockTested)(const RowMap&);
    // The row was sent when it was queued, so it waits before a retry.
    bool (*sentOnce)(const RowMap&);
    bool (*heldTested)(const RowMap&);
    QCoro::Task<> (*drop)(VeskDb*, const RowMap&);
    void (*go)(SideFrames&, const RowMap&, VeskDb*);
};

namespace {
bool laneAlways(const RowMap&) { return true; }
std::string laneUid(const RowMap& row) { return rowTextOr(row, "msg_uid"); }
std::string laneFrameKey(const RowMap& row) { return rowTextOr(row, "kind") + " " + laneUid(row); }
bool lanePinned(const RowMap& row) { return rowFlag(row, "pinned"); }
}  // namespace

const std::vector<SideFrames::Lane>& SideFrames::lanes() {
    static const std::vector<Lane> all{
        {"edit", "edits_out", "msg_uid = ? AND new_text = ?", [](VeskDb* db, std::set<std::string> held) { return db->unsentEdits(std::move(held)); }, &SideFrames::editsInFlight_,
         laneUid, [](const RowMap& r) { return Params{laneUid(r), rowTextOr(r, "new_text")}; }, false, laneAlways, laneAlways,
         laneAlways, [](VeskDb* db, const RowMap& r) -> QCoro::Task<> { co_await db->dropEdit(laneUid(r)); },
         [](SideFrames& f, const RowMap& r, VeskDb* db) {
             f.runEdit(rowTextOr(r, "peer_id"), laneUid(r), rowTextOr(r, "new_text"), db, rowIntOr(r, "at"));
         }},
        {"pin", "pins_out", "msg_uid = ? AND pinned = ?", [](VeskDb* db, std::set<std::string> held) { return db->unsentPins(std::move(held)); }, &SideFrames::pinsInFlight_, laneUid,
         [](const RowMap& r) { return Params{laneUid(r), std::int64_t{lanePinned(r) ? 1 : 0}}; }, false, laneAlways, laneAlways,
         laneAlways, [](VeskDb* db, const RowMap& r) -> QCoro::Task<> { co_await db->dropPin(laneUid(r), lanePinned(r)); },
         [](SideFrames& f, const RowMap& r, VeskDb* db) {
             f.runPin(rowTextOr(r, "peer_id"), laneUid(r), lanePinned(r), db, rowIntOr(r, "at"));
         }},
        {"frame", "frames_out", "msg_uid = ? AND kind = ? AND peer_id = ? AND body = ?", [](VeskDb* db, std::set<std::string> held) { return db->unsentFrames(std::move(held)); },
         &SideFrames::framesInFlight_, laneFrameKey,
         [](const RowMap& r) {
             return Params{laneUid(r), rowTextOr(r, "kind"), rowTextOr(r, "peer_id"), rowTextOr(r, "body")};
         },
         true,
         // A take-back goes to a blocked contact too.
         [](const RowMap& r) { return rowTextOr(r, "kind") != "unsend"; },
         // A receipt was never sent when it was queued; every other kind was.
         [](const RowMap& r) { return rowTextOr(r, "kind") != "receipt"; },
         [](const RowMap& r) { return rowTextOr(r, "kind") == "reaction"; },
         [](VeskDb* db, const RowMap& r) -> QCoro::Task<> {
             co_await db->dropFrame(laneUid(r), rowTextOr(r, "kind"), rowTextOr(r, "peer_id"), rowTextOr(r, "body"));
         },
         [](SideFrames& f, const RowMap& r, VeskDb* db) {
             f.runFrame(rowTextOr(r, "peer_id"), laneUid(r), rowTextOr(r, "kind"), rowTextOr(r, "body"), db,
                        rowIntOr(r, "at"));
         }},
    };
    return all;
}

QCoro::Task<> SideFrames::_drainEdits() { return drainLane(lanes()[0]); }
QCoro::Task<> SideFrames::_drainPins() { return drainLane(lanes()[1]); }
QCoro::Task<> SideFrames::_drainFrames() { return drainLane(lanes()[2]); }

// One pass over the live database, then the open vault's, with one block
// answer per peer; a hold that starts on the way ends the pass.
QCoro::Task<> SideFrames::drainLane(const Lane& lane) {
    if (outbox_.everydayHeld()) co_return;
    BlockTest blocks;
    auto alive = alive_;
    const std::vector<VeskDb*> dbs{outbox_.ports().liveDb(), outbox_.ports().vaultDb()};
    for (VeskDb* db : dbs) {
        if (!db || !*alive) continue;
        if (!co_await drainLaneIn(lane, db, blocks)) co_return;
    }
}

QCoro::Task<bool> SideFrames::drainLaneIn(const Lane& lane, VeskDb* db, BlockTest& blocks) {
    auto alive = alive_;
    std::set<std::string> held;
    RowList rows;
    try {
        held = co_await outbox_.ports().heldOf(db);
        rows = co_await lane.unsent(db, held);
    } catch (const std::exception&) {
        co_return true;  // this database waits for the next pass
    }
    std::set<std::string>& inFlight = this->*lane.inFlight;
    for (const RowMap& row : rows) {
        if (!*alive) co_return false;
        const std::string peer = rowTextOr(row, "peer_id"), key = lane.key(row);
        if (lane.cardWaits && outbox_.ports().waitsForCard(peer)) continue;
        if (lane.blockTested(row)) {
            const bool blocked = co_await blockedInPass(blocks, peer);
            if (!*alive) co_return false;
            if (blocked) {
                try {
                    co_await lane.drop(db, row);
                } catch (const std::exception& e) {
                    trace(lane.name + ": blocked row not dropped (" + exceptionTypeName(e) + ")");
                }
                continue;
            }
        }
        if (lane.sentOnce(row) && now() - rowInt(row, "at") < kSentOnceMs) continue;
        if (inFlight.contains(key) || held.contains(peer)) continue;
        if (lane.heldTested(row)) {
            const bool heldBack = co_await _heldRow(db, laneUid(row));
            if (!*alive) co_return false;
            if (heldBack) continue;
        }
        if (outbox_.everydayHeld()) co_return false;
        if (!inFlight.insert(key).second) continue;
        try {
            co_await db->tried(lane.table, lane.where, lane.args(row), rowInt(row, "tries"), now());
        } catch (const std::exception&) {
            if (*alive) inFlight.erase(key);
            continue;
        }
        if (*alive) lane.go(*this, row, db);
    }
    co_return true;
}

}  // namespace zenfa
