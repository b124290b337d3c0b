// Applying an opened envelope: routing, in-flight counts, revision marks.
#include "app/receive/app_state_arrivals.h"

#include <algorithm>
#include <regex>

#include "app/contacts/screenshot_words.h"
#include "app/db/vesk_db.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/block_spans.h"
#include "app/receive/receive_errors.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

AppStateArrivals::AppStateArrivals(AppState& state, AppStateReceive& receive) : state_(state), receive_(receive) {}

VeskDb* AppStateArrivals::openVault() const { return receive_.hooks.dbs ? receive_.hooks.dbs().vault : nullptr; }

RouteTo AppStateArrivals::routeOf(const std::string& peer, const std::optional<std::string>& groupId) const {
    return receive_.hooks.route(peer, groupId, openVault() != nullptr);
}

QCoro::Task<void> AppStateArrivals::fillOnion(std::string peer, std::optional<std::string> onion) {
    static const std::regex form("^[a-z2-7]{56}\\.onion$");
    if (!onion || !std::regex_match(*onion, form)) co_return;
    try {
        VeskDb* live = receive_.hooks.dbs ? receive_.hooks.dbs().live : liveVeskDb();
        if (live) co_await live->fillOnion(peer, *onion);
    } catch (const std::exception& e) {
        trace("onion: not kept (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<RouteTo> AppStateArrivals::applyIncomingPayload(std::string sender, wire::UnwrappedMessage message,
                                                            std::string wire, ArrivalOptions options) {
    if (message.typing) co_return RouteTo::dropped;
    const ReceiveHooks& hooks = receive_.hooks;
    if (hooks.isDevId(sender)) {
        auto cleaned = hooks.devInFrame ? hooks.devInFrame(sender, wire) : std::nullopt;
        if (!cleaned) co_return RouteTo::dropped;
        wire = *cleaned;
        message = wire::unwrapMessage(wire);
    }
    if (!options.fromDevice) receive_.doorAwakeFor(sender);
    Filing f{sender, message, wire, options};
    if (options.into) co_return co_await fileArrival(f);

    co_await receive_.afterClose();
    std::vector<std::string> keys{sender};
    if (message.groupId) keys.push_back(*message.groupId);
    for (const auto& key : keys) ++inFlight_[key];
    std::exception_ptr error;
    RouteTo route = RouteTo::dropped;
    try {
        route = co_await fileArrival(f);
    } catch (...) {
        error = std::current_exception();
    }
    for (const auto& key : keys)
        if (--inFlight_[key] <= 0) inFlight_.erase(key);
    for (const auto& mark : f.marks) ++chatRevs[mark];
    if (!f.marks.empty()) state_.notifyListeners();
    if (error) std::rethrow_exception(error);

    if (routeCounts(route)) hooks.typingAnswered(sender);
    if (!options.fromDevice && !options.fromBackPair && hooks.ownPassOn) hooks.ownPassOn(sender, message, wire, route);
    if (route == RouteTo::everyday && !options.fromBackPair && !message.groupId)
        co_await fillOnion(sender, message.senderOnion);
    co_return route;
}

QCoro::Task<RouteTo> AppStateArrivals::fileArrival(Filing& f) {
    try {
        co_return co_await fileClaiming(f);
    } catch (...) {
        release(f);
        throw;
    }
}

void AppStateArrivals::claim(Filing& f, const std::string& id) {
    if (filing_.insert(id).second) f.claims.push_back(id);
}

void AppStateArrivals::release(Filing& f) {
    for (const auto& id : f.claims) filing_.erase(id);
    f.claims.clear();
}

QCoro::Task<RouteTo> AppStateArrivals::fileClaiming(Filing& f) {
    const ReceiveHooks& hooks = receive_.hooks;
    if (f.options.into) {
        f.db = f.options.into;
        f.route = f.db == openVault() ? RouteTo::vault : RouteTo::everyday;
    } else {
        f.route = routeOf(f.sender, f.message.groupId);
        if (f.route == RouteTo::dropped) co_return RouteTo::dropped;
        if (f.route == RouteTo::sealed) {
            if (!hooks.sealIntoVault) throw NoOwner("vault inbox");
            // The chat's row is sealed away: its word is kept for the next envelope out.
            const bool oneToOne = !f.message.groupId || f.message.groupId->empty();
            if (oneToOne && f.message.shots && shotsInTime(f.message.shots->stamp, Clock::current().nowMs()))
                hooks.shotsHeard(f.sender, *f.message.shots);
            co_await hooks.sealIntoVault(f.sender, f.wire);
            co_return RouteTo::sealed;
        }
        // A hidden chat's frame while no vault is open is not filed elsewhere.
        if (f.route == RouteTo::vault && !openVault()) co_return RouteTo::dropped;
        f.db = f.route == RouteTo::vault ? openVault() : (hooks.dbs ? hooks.dbs().live : liveVeskDb());
    }
    if (!f.db) throw std::runtime_error("arrivals: no database for the chat");
    VeskDb& db = *f.db;

    auto asking = db.isBlocked(f.sender);
    const bool blocked = co_await std::move(asking);
    if (blocked) {
        auto passing = whileBlocked(f);
        co_await std::move(passing);
        co_return RouteTo::dropped;
    }
    // The screenshot and capability words of every frame filed here.
    if (hooks.takeShots) {
        auto taking = hooks.takeShots(f.sender, f.message, &db);
        co_await std::move(taking);
    }
    if (hooks.takeCaps && !f.options.fromDevice) {
        auto taking = hooks.takeCaps(f.sender, f.message, &db);
        co_await std::move(taking);
    }
    // A post-quantum restart of a one-to-one session goes to the contacts
    // layer, never from a back-pairing and never into a group.
    if (f.message.pqRestart) {
        const bool oneToOne = !f.message.groupId || f.message.groupId->empty();
        const bool filedRoute = f.route == RouteTo::everyday || f.route == RouteTo::vault;
        if (hooks.takePqRestart && oneToOne && filedRoute && !f.options.fromBackPair) {
            auto taking = hooks.takePqRestart(f.sender, *f.message.pqRestart, f.message.writtenAt);
            co_await std::move(taking);
        }
        co_return f.route;
    }
    // A delivery receipt names one of the user's own messages.
    if (f.message.deliveredUid) {
        co_await db.markDelivered(*f.message.deliveredUid, f.sender);
        f.marks.insert(f.message.groupId ? "group:" + *f.message.groupId : f.sender);
        co_return f.route;
    }
    if (!f.message.need) {
        auto reading = db.isBackPaired(f.sender);
        if (!co_await std::move(reading)) {
            auto marking = db.markBackPaired(f.sender);
            co_await std::move(marking);
            trace("added back: the outbox and the photo go");
            hooks.addedBack(f.sender, db, !f.message.groupId || f.message.groupId->empty());
        }
    }
    // A frame written while the sender was blocked, that came only after
    // the unblock, is not filed.
    {
        auto reading = db.blockSpansOf(f.sender);
        const std::vector<BlockSpan> spans = co_await std::move(reading);
        const std::int64_t now = Clock::current().nowMs();
        const bool held = !spans.empty() && heldBySpans(spans, f.options.arrivedAt.value_or(now), now, f.options.reached,
                                                        f.options.wrappedAt, f.message.writtenAt);
        if (held) co_return f.route;
    }
    if (co_await sideFrames(f)) co_return f.route;
    co_await content(f);
    co_return f.route;
}

// What a blocked sender's frame still does: a receipt marks delivered the
// messages sent before the block began, a take-back removes the sender's own
// message, and a message's id is kept so that it is not filed after an
// unblock either. Nothing else is filed.
QCoro::Task<void> AppStateArrivals::whileBlocked(Filing& f) {
    VeskDb& db = *f.db;
    const auto& m = f.message;
    const std::string chat = m.groupId ? "group:" + *m.groupId : f.sender;
    if (m.deliveredUid) {
        auto reading = db.blockedSince(f.sender);
        const std::optional<std::int64_t> since = co_await std::move(reading);
        if (since) {
            auto marking = db.markDelivered(*m.deliveredUid, f.sender, *since);
            co_await std::move(marking);
            ++chatRevs[f.sender];
            state_.notifyListeners();
        }
        co_return;
    }
    if (m.unsend) {
        auto taking = takenBackWhileBlocked(f.sender, *m.unsend, db);
        const bool gone = co_await std::move(taking);
        if (gone) {
            ++chatRevs[chat];
            receive_.hooks.refreshContacts();
            state_.notifyListeners();
        }
        co_return;
    }
    const bool side = m.reaction || m.edit || m.pin || m.photo || m.groupControl || m.need || m.intro || m.vote ||
                      m.pollClose || m.pqRestart;
    if (m.msgUid && !side) {
        auto noting = db.noteBlockedDrop(f.sender, *m.msgUid);
        co_await std::move(noting);
    }
}

QCoro::Task<bool> AppStateArrivals::takenBackWhileBlocked(std::string sender, std::string uid, VeskDb& db) {
    {
        auto noting = db.noteBlockedDrop(sender, uid);
        co_await std::move(noting);
    }
    {
        auto dropping = db.dropMediaChunks(uid, sender);
        co_await std::move(dropping);
    }
    auto asking = db.isTheirs(uid, sender);
    const bool theirs = co_await std::move(asking);
    if (theirs) {
        auto deleting = db.deleteMessage(uid, sender);
        co_await std::move(deleting);
    }
    co_return theirs;
}

// Parks a side frame for a target that is not here yet, when its sender may
// act in the chat: a member of the frame's group, or an accepted contact.
QCoro::Task<void> AppStateArrivals::parkEarly(std::string target, const Filing& f) {
    VeskDb& db = *f.db;
    bool may = false;
    if (f.message.groupId && !f.message.groupId->empty()) {
        auto listing = db.getGroupMembers(*f.message.groupId);
        const auto members = co_await std::move(listing);
        may = std::find(members.begin(), members.end(), f.sender) != members.end();
    } else {
        auto asking = db.isAccepted(f.sender);
        may = co_await std::move(asking);
    }
    if (!may) co_return;
    Early record;
    record.sender = f.sender;
    record.uid = std::move(target);
    record.wire = f.wire;
    record.at = Clock::current().nowMs();
    record.db = f.db;
    record.options = f.options;
    record.options.fromBackPair = false;
    record.options.fromDevice = false;
    record.options.late = false;
    parkEarlyRecord(std::move(record));
}

void AppStateArrivals::trimEarly(const std::function<bool(const Early&)>& test, std::size_t limit) {
    std::size_t passing = 0;
    for (const auto& e : early_)
        if (test(e)) ++passing;
    for (auto it = early_.begin(); it != early_.end() && passing > limit;) {
        if (!test(*it)) {
            ++it;
            continue;
        }
        earlyChars_ -= std::min(earlyChars_, it->wire.size());
        it = early_.erase(it);
        --passing;
    }
}

void AppStateArrivals::parkEarlyRecord(Early record) {
    const std::int64_t cut = record.at - kEarlyLivesMs;
    trimEarly([cut](const Early& e) { return e.at < cut; }, 0);
    const std::string uid = record.uid, sender = record.sender;
    earlyChars_ += record.wire.size();
    early_.push_back(std::move(record));
    trimEarly([&uid](const Early& e) { return e.uid == uid; }, kEarlyPerTarget);
    trimEarly([&sender](const Early& e) { return e.sender == sender; }, kEarlyPerSender);
    while (earlyChars_ > kEarlyCharsMost && !early_.empty()) {
        earlyChars_ -= std::min(earlyChars_, early_.front().wire.size());
        early_.pop_front();
    }
}

// Files again, in parking order, the frames that waited for a message just
// saved into `db`; frames parked against another database stay. Among the
// edits from `sender`, the one written last gives the text to announce; an
// edit without a writing time counts as written at the latest time seen so
// far, and on equal times the later parked one wins.
QCoro::Task<std::optional<std::string>> AppStateArrivals::fileEarlyFor(std::string target, std::string sender,
                                                                        VeskDb* db) {
    std::vector<Early> frames;
    for (auto it = early_.begin(); it != early_.end();) {
        if (it->uid != target || it->db != db) {
            ++it;
            continue;
        }
        earlyChars_ -= std::min(earlyChars_, it->wire.size());
        frames.push_back(std::move(*it));
        it = early_.erase(it);
    }
    const std::int64_t now = Clock::current().nowMs();
    std::optional<std::string> edit;
    std::optional<std::int64_t> editAt;
    for (auto& e : frames) {
        if (now - e.at > kEarlyLivesMs) continue;
        wire::UnwrappedMessage message = wire::unwrapMessage(e.wire);
        try {
            co_await applyIncomingPayload(e.sender, message, e.wire, e.options);
        } catch (const std::exception& error) {
            trace("early: one did not go in (" + exceptionTypeName(error) + ")");
            continue;
        }
        if (e.sender != sender || !message.edit) continue;
        const std::int64_t written = message.writtenAt.value_or(editAt.value_or(0));
        if (!editAt || written >= *editAt) {
            edit = message.edit->newText;
            editAt = written;
        }
    }
    co_return edit;
}

}  // namespace zenfa
