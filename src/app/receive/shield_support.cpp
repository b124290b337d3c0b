// The scam shield run and the support ring of a content arrival. Neither
// ever fails the arrival: what goes wrong is noted and swallowed.
#include "app/receive/shield_support.h"

#include <array>

#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"

namespace zenfa {

Json ShieldHit::toJson() const {
    Json out = Json::object();
    out["code"] = code;
    if (who) out["who"] = *who;
    return out;
}

std::optional<ShieldHit> ShieldResult::lead() const {
    static constexpr std::array<std::string_view, 7> kWeight = {
        "name_match", "other_key", "fake_support", "asks_secret", "lookalike_link", "pay_rush", "profit_promise"};
    for (auto code : kWeight)
        for (const auto& hit : hits)
            if (hit.code == code) return hit;
    return std::nullopt;
}

bool supportRings(bool mayRing, std::optional<std::int64_t> lastAlert, std::int64_t now) {
    return mayRing && (!lastAlert || now - *lastAlert >= kSupportRingGapMs);
}

namespace {

// The container's shield preference, read off the main thread; on unless "false".
QCoro::Task<bool> shieldPreference(std::string key) {
    auto store = preferencesStore();
    if (!store) co_return true;
    auto reading = runOnWorker([store, key] { return store->read(key); });
    const std::optional<std::string> value = co_await std::move(reading);
    co_return !(value == "false" || value == "0");
}

bool rowOpen(const RowMap& row) { return rowTextOr(row, "headline").empty() && rowInt(row, "dismissed") == 0; }

}  // namespace

QCoro::Task<void> AppStateArrivals::runShield(std::string sender, std::string text, VeskDb* db) {
    const ShieldSupportHooks& hooks = receive_.hooks.support;
    try {
        if (!db || !hooks.shieldCheck) co_return;
        bool on = true;
        if (hooks.shieldOn) {
            on = hooks.shieldOn(*db);
        } else {
            auto reading = shieldPreference(db->container().key("zenfa.scamshield.on"));
            on = co_await std::move(reading);
        }
        if (!on) co_return;
        // A sender is flagged once; a dismissal stays.
        if (auto row = co_await db->shieldFor(sender); row && !rowOpen(*row)) co_return;
        std::vector<ShieldContact> contacts;
        for (const auto& row : co_await db->contacts())
            contacts.push_back({rowTextOr(row, "vesk_id"), rowTextOr(row, "nickname")});
        const ShieldResult result = hooks.shieldCheck(contacts, sender, text);
        if (!result.flagged()) co_return;
        Json lines = Json::array();
        std::string codes;
        for (const auto& hit : result.hits) {
            lines.push_back(Json{{"code", hit.code}, {"who", hit.who ? Json(*hit.who) : Json()}});
            codes += (codes.empty() ? "" : ",") + hit.code;
        }
        const auto lead = result.lead();
        Json headline = lead ? lead->toJson() : Json();
        auto storing = db->setShield(sender, std::move(headline), std::move(lines));
        co_await std::move(storing);
        trace("shield: flagged " + codes);
        state_.notifyListeners();
    } catch (const std::exception& e) {
        trace("shield: " + exceptionTypeName(e));
    }
}

QCoro::Task<SupportStatus> AppStateArrivals::supportOf(std::string sender, wire::UnwrappedMessage message, VeskDb* db,
                                                       bool accepted) {
    const ReceiveHooks& hooks = receive_.hooks;
    SupportChats* chats = hooks.support.supportChats.get();
    VeskDb* live = hooks.dbs ? hooks.dbs().live : nullptr;
    if (!live) live = liveVeskDb();
    if (!db || db != live || !chats) co_return SupportStatus{};
    if (hooks.support.devInboxHere() && !hooks.quiet()) {
        try {
            co_return SupportStatus{false, co_await chats->has(sender)};
        } catch (const std::exception& e) {
            trace("support: not read (" + exceptionTypeName(e) + ")");
            co_return SupportStatus{};
        }
    }
    if (!hooks.support.developerMode() || hooks.isDevId(sender)) co_return SupportStatus{};
    try {
        // Only content frames come here, and each of them is a plain one.
        if (!message.groupId && message.supportMarker && !accepted) {
            const bool fresh = co_await chats->file(sender, true);
            co_return SupportStatus{fresh, true};
        }
        if (co_await chats->has(sender)) {
            co_await chats->file(sender, true);
            co_return SupportStatus{false, true};
        }
    } catch (const std::exception& e) {
        trace("support: not filed (" + exceptionTypeName(e) + ")");
    }
    co_return SupportStatus{};
}

QCoro::Task<void> AppStateArrivals::ringSupport(std::string sender, VeskDb* db, bool fresh, bool accepted,
                                                std::string body, std::string msgUid, std::string title) {
    const ShieldSupportHooks& hooks = receive_.hooks.support;
    try {
        if (hooks.linkChecking() || !db) co_return;
        if (accepted) {
            const std::string tag = co_await db->notifTag("support:" + sender);
            hooks.showSupportMessage({body, sender, msgUid, tag, title});
            co_return;
        }
        if (receive_.hooks.shownChat() == std::optional<std::string>("support:")) co_return;
        SupportChats* chats = hooks.supportChats.get();
        if (!chats) co_return;
        const bool mayRing = fresh || co_await db->countMessagesFrom(sender) == 1;
        const auto [waiting, messages] = co_await chats->news();
        if (waiting == 0) {
            hooks.clearSupportSummary();
            co_return;
        }
        const std::int64_t now = Clock::current().nowMs();
        const bool rings = supportRings(mayRing, co_await chats->lastAlert(), now);
        if (rings) co_await chats->alerted(sender, now);
        hooks.showSupportSummary(rings, waiting, messages);
    } catch (const std::exception& e) {
        trace("support: not rung (" + exceptionTypeName(e) + ")");
    }
}

}  // namespace zenfa
