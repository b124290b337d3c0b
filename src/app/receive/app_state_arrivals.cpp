// Applying an opened envelope: routing, in-flight counts, revision marks.
#include "app/receive/app_state_arrivals.h"

#include <regex>

#include "app/db/vesk_db.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/receive_errors.h"
#include "app/state/app_state.h"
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
            co_await hooks.sealIntoVault(f.sender, f.wire);
            co_return RouteTo::sealed;
        }
        f.db = f.route == RouteTo::vault ? openVault() : (hooks.dbs ? hooks.dbs().live : liveVeskDb());
    }
    if (!f.db) throw std::runtime_error("arrivals: no database for the chat");
    VeskDb& db = *f.db;

    if (co_await db.isBlocked(f.sender)) co_return RouteTo::dropped;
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
    if (co_await sideFrames(f)) co_return f.route;
    co_await content(f);
    co_return f.route;
}

void AppStateArrivals::parkEarly(const std::string& target, const Filing& f) {
    if (earlyCount_ >= kEarlyKept) {
        // The oldest target's frames go first.
        auto oldest = early_.begin();
        for (auto it = early_.begin(); it != early_.end(); ++it)
            if (!it->second.empty() && it->second.front().at < oldest->second.front().at) oldest = it;
        earlyCount_ -= oldest->second.size();
        early_.erase(oldest);
    }
    early_[target].push_back({f.sender, f.wire, Clock::current().nowMs()});
    ++earlyCount_;
}

QCoro::Task<void> AppStateArrivals::fileEarlyFor(std::string target, VeskDb* db) {
    auto it = early_.find(target);
    if (it == early_.end()) co_return;
    std::vector<Early> frames = std::move(it->second);
    early_.erase(it);
    earlyCount_ -= std::min(earlyCount_, frames.size());
    for (const auto& e : frames) {
        ArrivalOptions options;
        options.into = db;
        options.arrivedAt = e.at;
        try {
            co_await applyIncomingPayload(e.sender, wire::unwrapMessage(e.wire), e.wire, options);
        } catch (const std::exception& error) {
            trace("early: one not filed (" + exceptionTypeName(error) + ")");
        }
    }
}

}  // namespace zenfa
