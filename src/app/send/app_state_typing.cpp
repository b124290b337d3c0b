#include "app/send/app_state_typing.h"

#include <algorithm>
#include <exception>

#include "app/db/vesk_db.h"
#include "app/engine/engine_ports.h"
#include "app/lock/vesk_container.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_links.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr std::int64_t kTypingSpacingMs = 5'000;

std::int64_t typingBackoffMs(std::int64_t failsBefore) {
    return failsBefore <= 0 ? 60'000 : failsBefore == 1 ? 120'000 : 300'000;
}

// The refusals of a seal with settled sessions only pass silently.
bool quietRefusal(const std::exception& e) {
    return dynamic_cast<const StartingAfresh*>(&e) || dynamic_cast<const NotSettled*>(&e) ||
           dynamic_cast<const KeyHeld*>(&e);
}

QCoro::Task<std::optional<bool>> typingUnread(VeskDb*) { co_return std::nullopt; }
QCoro::Task<void> typingNotSaved(VeskDb*, bool) { co_return; }
}  // namespace

bool isSideFrame(const wire::UnwrappedMessage& m) {
    return m.deliveredUid || m.groupControl || m.intro || m.need || m.pin || m.vote || m.pollClose || m.reaction ||
           m.edit || m.unsend;
}

// ---- the pacer ---------------------------------------------------------------

bool TypingPacer::take(const std::string& chatKey, const std::string& peer) {
    const std::int64_t t = Clock::current().nowMs();
    if (inFlight_.contains(chatKey)) return false;
    if (auto until = backoffUntil_.find(peer); until != backoffUntil_.end() && t < until->second) return false;
    if (auto last = lastSent_.find(chatKey); last != lastSent_.end() && t - last->second < kTypingSpacingMs)
        return false;
    lastSent_[chatKey] = t;
    inFlight_.insert(chatKey);
    return true;
}

void TypingPacer::done(const std::string& chatKey, bool ok, const std::string& peer) {
    inFlight_.erase(chatKey);
    if (ok) {
        fails_.erase(peer);
        backoffUntil_.erase(peer);
        return;
    }
    const std::int64_t n = fails_.contains(peer) ? fails_[peer] : 0;
    fails_[peer] = n + 1;
    backoffUntil_[peer] = Clock::current().nowMs() + typingBackoffMs(n);
}

void TypingPacer::freshRoute() {
    fails_.clear();
    backoffUntil_.clear();
}

// ---- the extension ---------------------------------------------------------------

AppStateTyping::AppStateTyping(AppState& state) : state_(state) {
    AppState* s = &state;
    hooks.locked = [s] { return s->locked; };
    hooks.ownerOf = [s](const std::string& peer) -> VeskDb* {
        SendPorts& ports = s->outbox().ports();
        VeskDb* vault = ports.vaultDb();
        if (vault && ports.isHidden(peer)) return vault;
        return ports.liveDb();
    };
    hooks.filedIn = [s](const std::string&, const std::optional<std::string>&) { return s->outbox().ports().liveDb(); };
    hooks.sessionEpoch = [s] { return s->sessionEpoch; };
    hooks.loadOn = [](VeskDb* db) { return typingUnread(db); };
    hooks.saveOn = [](VeskDb* db, bool value) { return typingNotSaved(db, value); };
    hooks.sealSettled = [](std::string peer, std::string frame) {
        return signalEncrypt(std::move(peer), std::move(frame), true);
    };
    hooks.send = [s](std::string onion, std::string sealed) {
        return s->io().typingSend(std::move(onion), std::move(sealed));
    };
    AppStateRoute& route = state.transport();
    TypingPacer* paced = &pacer;
    wire::TypingBoard* shown = &board;
    route.typingClear = [shown] { shown->clearAll(); };
    route.typingFreshRoute = [paced] { paced->freshRoute(); };
}

AppStateTyping::~AppStateTyping() { *alive_ = false; }

std::string AppStateTyping::typingKey(const std::string& peer) {
    VeskDb* db = hooks.ownerOf(peer);
    return db ? db->container().chatKey(peer) : "|" + peer;
}

bool AppStateTyping::typingBridged() const {
    if (state_.sendMode != "private") return false;
    return hooks.ridesBridge();
}

bool AppStateTyping::_typingStill(std::int64_t epoch) const {
    return hooks.sessionEpoch() == epoch && on && state_.sendMode == "private" && !hooks.locked() &&
           !state_.decoyView && !typingBridged() && state_.inFront;
}

QCoro::Task<> AppStateTyping::typingEdit(std::string peer, bool hasText, bool typed) {
    SendPorts& ports = state_.outbox().ports();
    if (!hasText || !typed || !on || ports.isDevChat(peer) || state_.decoyView || state_.sendMode != "private" ||
        !state_.inFront)
        co_return;
    VeskDb* db = hooks.ownerOf(peer);
    if (!db) co_return;
    const std::string key = db->container().chatKey(peer);
    if (!pacer.take(key, peer)) co_return;
    co_await sendFrame(peer, db, key);
}

QCoro::Task<> AppStateTyping::sendFrame(std::string peer, VeskDb* db, std::string key) {
    auto alive = alive_;
    const std::int64_t epoch = hooks.sessionEpoch();
    AppStateOutbox& outbox = state_.outbox();
    AppStateRoute& route = state_.transport();
    bool sending = false;
    try {
        const std::optional<RowMap> contact = co_await db->getContact(peer);
        if (!*alive) co_return;
        bool blocked = !contact || rowInt(*contact, "blocked") == 1;
        if (!blocked) blocked = co_await outbox.ports().blockedAnywhere(peer);
        if (!*alive) co_return;
        wire::TypingSendFacts facts;
        facts.typingOn = on;
        facts.decoyShown = state_.decoyView;
        facts.sendsHeld = outbox.everydayHeld();
        facts.wipeBegun = state_.wipeBegun;
        facts.locked = hooks.locked();
        facts.inFront = state_.inFront;
        facts.chatOnScreen = hooks.chatOnScreen(db, peer);
        facts.oneToOne = !peer.starts_with("group:");
        facts.developerChat = outbox.ports().isDevChat(peer);
        facts.accepted = contact && rowInt(*contact, "accepted") == 1;
        facts.addedBack = contact && rowInt(*contact, "back_paired") == 1;
        facts.blockedAnywhere = blocked;
        facts.peerTakesTyping = contact && wire::capsOfText(rowText(*contact, "caps")).contains("ty");
        const std::string onion = contact ? rowTextOr(*contact, "onion") : "";
        facts.hasOnion = !onion.empty();
        facts.sendMode = state_.sendMode;
        facts.torStatus = route.routeOk() ? torStateWord(route.torStatus()) : "";
        facts.linkUp = route.linkUp();
        facts.ridesBridge = typingBridged();
        facts.archived = contact && rowInt(*contact, "archived") == 1;
        if (!wire::typingMaySend(facts)) {
            pacer.spent(key);
            co_return;
        }
        const std::string sealed = co_await hooks.sealSettled(peer, wire::wrapTyping(Clock::current().nowMs()));
        if (!*alive) co_return;
        if (!_typingStill(epoch) || !hooks.chatOnScreen(db, peer)) {
            pacer.spent(key);
            co_return;
        }
        sending = true;
        const std::string answer = co_await hooks.send(onion, sealed);
        if (!*alive) co_return;
        pacer.done(key, answer == "ok", peer);
        co_return;
    } catch (const std::exception& e) {
        if (!quietRefusal(e)) trace("typing: not sent (" + exceptionTypeName(e) + ")");
    }
    if (!*alive) co_return;
    if (sending) pacer.done(key, false, peer);
    else pacer.spent(key);
}

QCoro::Task<> AppStateTyping::_typingCame(std::string peer, wire::UnwrappedMessage message) {
    auto alive = alive_;
    const std::int64_t epoch = hooks.sessionEpoch();
    try {
        VeskDb* db = hooks.filedIn(peer, message.groupId);
        if (!db || state_.outbox().ports().isDevChat(peer)) co_return;
        const std::optional<RowMap> contact = co_await db->getContact(peer);
        if (!contact || !*alive) co_return;
        bool blocked = rowInt(*contact, "blocked") == 1;
        if (!blocked) blocked = co_await state_.outbox().ports().blockedAnywhere(peer);
        if (!*alive) co_return;
        const std::string key = db->container().chatKey(peer);
        const bool paired = rowInt(*contact, "accepted") == 1 && rowInt(*contact, "back_paired") == 1;
        if (paired && !blocked && !message.groupId) {
            co_await _takeCaps(peer, message, db);
            if (!*alive) co_return;
        }
        wire::TypingShowFacts facts;
        facts.typingOn = on;
        facts.sendMode = state_.sendMode;
        facts.decoyShown = state_.decoyView;
        facts.locked = hooks.locked();
        facts.inFront = state_.inFront;
        facts.filedHere = true;
        facts.accepted = rowInt(*contact, "accepted") == 1;
        facts.addedBack = rowInt(*contact, "back_paired") == 1;
        facts.blockedAnywhere = blocked;
        facts.developerChat = false;
        facts.group = message.groupId.has_value();
        facts.writtenAt = message.writtenAt;
        facts.floor = board.floorOf(key);
        facts.ridesBridge = typingBridged();
        facts.archived = rowInt(*contact, "archived") == 1;
        if (wire::typingMayShow(facts) && _typingStill(epoch)) board.heard(key);
    } catch (const std::exception& e) {
        trace("typing: not read (" + exceptionTypeName(e) + ")");
    }
}

void AppStateTyping::_typingAnswered(const std::string& peer, const wire::UnwrappedMessage& message) {
    if (message.groupId || state_.outbox().ports().isDevChat(peer) || isSideFrame(message)) return;
    board.message(typingKey(peer), message.writtenAt);
}

QCoro::Task<bool> AppStateTyping::_takeCaps(std::string peer, wire::UnwrappedMessage message, VeskDb* db) {
    if (message.groupId || state_.outbox().ports().isDevChat(peer) || !db) co_return false;
    bool changed = false;
    try {
        const bool content = !isSideFrame(message) && message.msgUid.has_value();
        changed = co_await db->takeCaps(peer, message.caps, content, message.writtenAt);
        if (changed) {
            hooks.photoSweep();
            const bool devices = message.caps && std::ranges::find(*message.caps, "dv") != message.caps->end();
            if (devices && (db == state_.outbox().ports().liveDb() || hooks.showsDevices(db)))
                hooks.devicesShown(peer, db);
        }
    } catch (const std::exception& e) {
        trace("typing: caps not taken (" + exceptionTypeName(e) + ")");
        changed = false;
    }
    co_return changed;
}

QCoro::Task<> AppStateTyping::loadTypingPref() {
    auto alive = alive_;
    try {
        const std::optional<bool> stored = co_await hooks.loadOn(state_.outbox().ports().liveDb());
        if (*alive && stored) on = *stored;
    } catch (const std::exception& e) {
        trace("typing: switch not read (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<> AppStateTyping::setTypingOn(bool value) {
    auto alive = alive_;
    SendPorts& ports = state_.outbox().ports();
    co_await hooks.saveOn(ports.liveDb(), value);
    if (!*alive || ports.liveQuiet()) co_return;  // a quiet container only keeps the value
    on = value;
    if (!on) _typingClear();
}

void AppStateTyping::_typingLockMoved() {
    if (hooks.locked()) _typingClear();
}

void AppStateTyping::_typingBridgesMoved() {
    if (typingBridged()) _typingClear();
}

// Made on first use, like the outbox.
AppStateTyping& AppState::typing() {
    if (!typing_) typing_ = std::make_shared<AppStateTyping>(*this);
    return *typing_;
}

}  // namespace zenfa
