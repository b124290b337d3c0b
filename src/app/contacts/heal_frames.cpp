#include "app/contacts/heal_frames.h"

#include <algorithm>
#include <exception>

#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "signal_ffi/ls_readers.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {

namespace {

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const char* flagText(bool on) { return on ? "true" : "false"; }

}  // namespace

std::string bundleCtlText(const std::optional<std::string>& from, const std::string& bundle, bool want) {
    Json frame = Json::object();
    frame["vesk_ctl"] = "bundle";
    if (from) frame["from"] = *from;
    frame["bundle"] = bundle;
    frame["want"] = want;
    return frame.dump();
}

std::optional<BundleCtl> bundleCtlOf(const std::string& text) {
    const Json frame = Json::parse(text, nullptr, false);
    if (!frame.is_object()) return std::nullopt;
    auto ctl = frame.find("vesk_ctl");
    if (ctl == frame.end() || !ctl->is_string() || ctl->get<std::string>() != "bundle") return std::nullopt;
    auto from = frame.find("from");
    auto bundle = frame.find("bundle");
    if (from == frame.end() || !from->is_string() || bundle == frame.end() || !bundle->is_string())
        return std::nullopt;
    BundleCtl out;
    out.from = from->get<std::string>();
    out.bundle = bundle->get<std::string>();
    auto want = frame.find("want");
    out.want = want != frame.end() && want->is_boolean() && want->get<bool>();
    auto since = frame.find("since");
    if (since != frame.end() && since->is_number_integer()) out.since = since->get<std::int64_t>();
    return out;
}

std::optional<LsBytes> identityOfRelayKey(const std::string& relayKey) {
    if (relayKey.size() != 64) return std::nullopt;
    auto raw = fromHex(relayKey);
    if (!raw) return std::nullopt;
    LsBytes key{5};
    key.insert(key.end(), raw->begin(), raw->end());
    return key;
}

bool keyBefore(const LsBytes& a, const LsBytes& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

std::int64_t HealDesk::now() const { return hooks_.now ? hooks_.now() : Clock::current().nowMs(); }

void HealDesk::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    else trace(text);
}

void HealDesk::pruneHeal() {
    const std::int64_t cut = now() - kHealKeepMs;
    std::erase_if(healWants_, [cut](const auto& e) { return e.second < cut; });
    std::erase_if(healSentAt_, [cut](const auto& e) { return e.second < cut; });
}

void HealDesk::wantHeal(const std::string& peer) {
    pruneHeal();
    healWants_[peer] = now();
}

bool HealDesk::paced(const std::string& key, std::int64_t at) {
    auto it = healSentAt_.find(key);
    if (at - (it == healSentAt_.end() ? 0 : it->second) < kHealPaceMs) return true;
    pruneHeal();
    healSentAt_[key] = at;
    return false;
}

QCoro::Task<bool> HealDesk::sendHeal(std::string peer, std::int64_t ident, std::int64_t at,
                                     std::optional<std::int64_t> since) {
    if (hooks_.everydayHeld && hooks_.everydayHeld()) co_return false;
    if (paced(peer + ":heal", at)) co_return false;
    try {
        auto reach = co_await hooks_.reach(peer);
        if (!reach || reach->xpub.empty()) co_return false;
        auto theirs = co_await hooks_.storedIdentity(peer);
        if (!theirs) co_return false;
        const LsBytes body = co_await hooks_.makeHeal(ident, at, *theirs, since);
        auto [door, framed] = co_await hooks_.doorFor(peer, healWire(body));
        if (door != ident) co_return false;
        const std::string result = co_await hooks_.relaySend(door, reach->xpub, framed);
        note("heal to " + peer + " (restored=" + flagText(since.has_value()) + "): " + result);
        co_return result == "ok";
    } catch (const std::exception& e) {
        note("heal to " + peer + " failed (" + exceptionTypeName(e) + ")");
    }
    co_return false;
}

QCoro::Task<bool> HealDesk::sendBundleCtl(std::string peer, bool want) {
    if (isDevId(peer)) co_return false;
    if (hooks_.everydayHeld && hooks_.everydayHeld()) {
        bool& held = heldBundleCtls_[peer];
        held = want || held;
        co_return false;
    }
    if (paced(peer + ":" + flagText(want), now())) co_return false;
    try {
        auto reach = co_await hooks_.reach(peer);
        if (!reach || reach->xpub.empty()) co_return false;
        const bool answer4 = co_await hooks_.blockedAnywhere(peer);
        if (answer4) co_return false;
        const std::int64_t ident = co_await hooks_.identForSeal(peer);
        const std::string bundle = co_await hooks_.bundleOf(ident);
        const std::optional<std::string> from =
            ident == 0 ? std::optional<std::string>(hooks_.ownId ? hooks_.ownId() : std::string()) : std::nullopt;
        auto [door, framed] = co_await hooks_.doorFor(peer, bundleCtlText(from, bundle, want));
        if (door != ident) co_return false;
        const std::string result = co_await hooks_.relaySend(door, reach->xpub, framed);
        note(std::string("bundle ctl (want=") + flagText(want) + ") to " + peer + ": " + result);
        co_return result == "ok";
    } catch (const std::exception& e) {
        note("bundle ctl to " + peer + " failed: " + e.what());
    }
    co_return false;
}

bool HealDesk::mayTakeHeal(const std::string& peer, const LsBytes& mine, const LsBytes& theirs) {
    pruneHeal();
    if (healWants_.contains(peer) && keyBefore(mine, theirs)) return false;
    auto taken = healTakenAt_.find(peer);
    return taken == healTakenAt_.end() || now() - taken->second >= kHealTakeGapMs;
}

void HealDesk::healTaken(const std::string& peer) {
    healTakenAt_[peer] = now();
    healWants_.erase(peer);
}

QCoro::Task<> HealDesk::handleBundleCtl(std::string relayKey, std::string text, std::string seenHash) {
    if (auto body = healOfWire(text)) {
        co_await takeHeal(relayKey, std::move(*body), seenHash);
        co_return;
    }
    try {
        co_await bundleCtlIn(relayKey, text);
    } catch (const std::exception& e) {
        note(std::string("bundle ctl handle failed: ") + e.what());
    }
    if (hooks_.markSeen) co_await hooks_.markSeen(seenHash);
}

QCoro::Task<> HealDesk::bundleCtlIn(std::string relayKey, std::string text) {
    auto ctl = bundleCtlOf(text);
    if (!ctl) co_return;
    const std::string sender = ctl->from;
    if (isDevId(sender)) co_return;
    auto reach = co_await hooks_.reach(sender);
    if (!reach) co_return;
    const bool answer5 = co_await hooks_.blockedAnywhere(sender);
    if (answer5) co_return;
    if (reach->xpub != relayKey) {
        note("bundle ctl: xpub mismatch for " + sender + ", dropped");
        co_return;
    }
    // The identity the bundle names must be the one known for the sender.
    std::optional<LsBytes> named;
    if (auto raw = fromBase64(ctl->bundle)) {
        const Json card = Json::parse(asText(*raw), nullptr, false);
        if (card.is_object() && card.contains("identityKey") && card["identityKey"].is_string())
            if (auto key = fromBase64(card["identityKey"].get<std::string>())) named = LsBytes(key->begin(), key->end());
    }
    auto known = co_await hooks_.storedIdentity(sender);
    if (!known) known = identityOfRelayKey(relayKey);
    if (!named || !known || *named != *known) {
        note("bundle ctl: identity mismatch for " + sender + ", dropped");
        co_return;
    }
    const bool answer6 = co_await hooks_.hasSession(sender);
    if (answer6) {
        note("bundle ctl: a session is held with " + sender + ", refused");
        co_return;
    }
    if (!reach->backPaired && reach->on && hooks_.notePairSeen && &reach->on->container() == &VeskContainer::everyday)
        hooks_.notePairSeen(sender);
    if (reach->on && hooks_.setPeerBundle) co_await hooks_.setPeerBundle(*reach->on, sender, ctl->bundle);

    bool rebuilt = false;
    const bool wanted = healWants_.contains(sender);
    if (!ctl->want) healWants_.erase(sender);
    if (ctl->want || wanted) {
        bool classic = false;
        std::exception_ptr failed;
        try {
            co_await hooks_.processBundle(sender, ctl->bundle);
        } catch (const ClassicRefused&) {
            classic = true;
        } catch (...) {
            failed = std::current_exception();
        }
        if (classic) {
            note("bundle ctl: a card without a kyber prekey from " + sender);
            co_return;
        }
        if (failed) co_await hooks_.rebuildFromBundle(sender, ctl->bundle);
        note("healed session for " + sender + " (bundle exchange)");
        if (hooks_.owedDueFor) hooks_.owedDueFor(sender);
        rebuilt = true;
    }
    if (hooks_.cardCame) hooks_.cardCame(sender);
    if (!ctl->want) co_return;
    co_await sendBundleCtl(sender, false);
    if (!rebuilt) co_return;
    if (!reach->on) {
        if (hooks_.oweResend) co_await hooks_.oweResend(sender, ctl->since);
    } else if (hooks_.resendTo) {
        co_await hooks_.resendTo(*reach->on, sender, ctl->since);
    }
    if (ctl->since && hooks_.resendGroups) co_await hooks_.resendGroups(sender, reach->on == nullptr, ctl->since);
}

QCoro::Task<> HealDesk::takeHeal(std::string relayKey, LsBytes body, std::string seenHash) {
    try {
        co_await healIn(relayKey, std::move(body));
    } catch (const std::exception& e) {
        note("heal: not taken (" + exceptionTypeName(e) + ")");
    }
    if (hooks_.markSeen) co_await hooks_.markSeen(seenHash);
}

QCoro::Task<> HealDesk::healIn(std::string relayKey, LsBytes body) {
    std::optional<std::string> peer = hooks_.peerOfRelayKey(relayKey);
    if (!peer) peer = hooks_.peerOfRelayKey(lowerAscii(relayKey));
    if (!peer || isDevId(*peer)) co_return;
    auto reach = co_await hooks_.reach(*peer);
    if (!reach || lowerAscii(reach->xpub) != lowerAscii(relayKey)) co_return;
    const bool answer7 = co_await hooks_.blockedAnywhere(*peer);
    if (answer7) co_return;
    if (!reach->on) co_return;
    VeskDb& db = *reach->on;
    const bool answer8 = co_await hooks_.isAccepted(db, *peer);
    if (!answer8) co_return;
    const bool answer9 = co_await hooks_.hasSignal(*peer);
    if (!answer9) co_return;

    LsHeal heal;
    try {
        heal = co_await hooks_.parseHeal(std::move(body));
    } catch (const LsError& e) {
        note(std::string("heal: refused by the parser (") + e.what() + ")");
        co_return;
    }
    auto theirs = co_await hooks_.storedIdentity(*peer);
    if (!theirs) co_return;
    const std::int64_t at = now();
    const LsBytes mine = hooks_.myIdentity();
    const auto last = co_await hooks_.lastHeal(db, *peer);
    if (auto why = checkHeal(heal, *theirs, last, mine, at, hooks_.restoreCut ? hooks_.restoreCut() : std::nullopt)) {
        note("heal: refused (" + healRefusedText(*why) + ")");
        co_return;
    }
    if (!mayTakeHeal(*peer, mine, heal.from)) co_return;
    const bool answer10 = co_await hooks_.noteNonce(db, *peer, heal.nonce);
    if (!answer10) co_return;

    bool classic = false;
    std::exception_ptr refused;
    try {
        co_await hooks_.processHeal(*peer, heal);
    } catch (const ClassicRefused&) {
        classic = true;
    } catch (const LsError&) {
        refused = std::current_exception();
    }
    if (classic) co_return;
    if (refused) {
        // Only a record the library cannot read is rebuilt; any other refusal ends here.
        const bool answer11 = co_await hooks_.heldUnreadable(*peer);
        if (!answer11) std::rethrow_exception(refused);
        co_await hooks_.rebuildFromHeal(*peer, heal);
    }
    healTaken(*peer);
    if (!last || heal.hour > *last) co_await hooks_.keepLastHeal(db, *peer, heal.hour);
    if (hooks_.hadClassicState && hooks_.notePqOver) {
        const bool classicBefore = co_await hooks_.hadClassicState(*peer);
        if (classicBefore) co_await hooks_.notePqOver(*peer, at);
    }
    note("heal: session rebuilt for " + *peer + " (restored=" + flagText(heal.since) + ")");
    if (hooks_.noteHealed) co_await hooks_.noteHealed(db, *peer, at, heal.since);
    if (hooks_.answerHeal) co_await hooks_.answerHeal(*peer);
    if (hooks_.cardCame) hooks_.cardCame(*peer);
    const std::optional<std::int64_t> since =
        heal.since ? std::optional<std::int64_t>(std::int64_t(heal.sinceHour) * 3'600'000) : std::nullopt;
    if (hooks_.resendTo) co_await hooks_.resendTo(db, *peer, since);
    if (since && hooks_.resendGroups) co_await hooks_.resendGroups(*peer, false, *since);
}

}  // namespace zenfa
