#include "app/send/app_state_screen.h"

#include <exception>

#include "app/contacts/screenshot_words.h"
#include "app/db/vesk_db.h"
#include "app/lock/within.h"
#include "app/send/app_state_outbox.h"
#include "app/send/side_frames.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/wire/typing_caps.h"

namespace zenfa {

namespace {
QCoro::Task<void> screenNothing() { co_return; }
QCoro::Task<std::optional<std::string>> noBlockSetting() { co_return std::nullopt; }
QCoro::Task<bool> shotsNotBlocked(std::string) { co_return false; }

std::string shotsTypeOf(const std::exception& e) { return exceptionTypeName(e); }

// Newer wins; an equal counter wins only when it turns the rule on.
bool shotsWordNewer(const wire::ShotsWord& next, const wire::ShotsWord& kept) {
    return next.stamp > kept.stamp || (next.stamp == kept.stamp && next.on && !kept.on);
}

bool shotsPlain(const wire::UnwrappedMessage& m) {
    return !m.deliveredUid && !m.groupControl && !m.intro && !m.need && !m.pin && !m.vote && !m.pollClose &&
           !m.reaction && !m.edit && !m.unsend && m.msgUid.has_value();
}
}  // namespace

AppStateScreen::AppStateScreen(AppState& state) : state_(state) {
    AppState* s = &state;
    ports.blockedAnywhere = [](std::string peer) { return shotsNotBlocked(std::move(peer)); };
    ports.frameNow = [s](std::string peer, std::string uid, std::string kind, std::string body) {
        s->outbox().frames()._frameNow(std::move(peer), std::move(uid), std::move(kind), std::move(body));
    };
    ports.chatMoved = [s](const std::string& peer) { s->outbox().chatChanged(peer); };
    ports.refreshContacts = [] { return screenNothing(); };
    ports.readBlockSetting = [] { return noBlockSetting(); };
    ports.dropBlockSetting = [] { return screenNothing(); };
    ports.desktop = [] { return true; };  // this program is the computer build
    pinShield = [this](bool on) { forceSecure(on); };
}

// ---------------------------------------------------------------- words

void AppStateScreen::_shotsHeard(const std::string& peer, const wire::ShotsWord& word) {
    auto it = shotsWords_.find(peer);
    if (it == shotsWords_.end()) {
        shotsWords_.emplace(peer, word);
        return;
    }
    if (word.stamp >= 1 && shotsWordNewer(word, it->second)) it->second = word;
}

QCoro::Task<std::string> AppStateScreen::shotsOnWire(std::string peer, std::string text) {
    if (ports.isDevChat(peer)) co_return text;
    std::optional<Json> body = shotsBodyOf(text);
    if (!body) co_return text;
    std::optional<ChatShots> rule;
    if (VeskDb* db = ports.dbOf(peer)) {
        try {
            auto reading = db->shotsOf(peer);
            ChatShots read = co_await std::move(reading);
            if (read.hasRow) rule = read;
        } catch (const std::exception& e) {
            trace("shots: not read for the wire (" + shotsTypeOf(e) + ")");
        }
    }
    wire::ShotsWord word;
    if (rule) {
        word = rule->word();
    } else {
        word = ports.cardWord(peer).value_or(wire::ShotsWord{});
        if (auto kept = shotsWords_.find(peer); kept != shotsWords_.end() && kept->second.stamp > 0 &&
                                                shotsWordNewer(kept->second, word))
            word = kept->second;
    }
    _shotsHeard(peer, word);
    const bool desktop = ports.desktop();
    wire::capsPut(*body, desktop);
    ports.toldCaps(peer);
    co_return desktop ? shotsLeft(std::move(*body)) : shotsPut(std::move(*body), word);
}

QCoro::Task<> AppStateScreen::_takeShots(std::string peer, wire::UnwrappedMessage message, VeskDb* db) {
    if (message.groupId || ports.isDevChat(peer) || message.supportMarker || !db) co_return;
    try {
        const bool desktop = ports.desktop();
        auto reading = db->shotsOf(peer);
        const ChatShots before = co_await std::move(reading);
        const bool heldBefore = before.blocking(desktop);
        auto taking = db->takeShots(peer, message.shots, shotsPlain(message), message.writtenAt);
        const bool changed = co_await std::move(taking);
        if (!changed) co_return;
        auto again = db->shotsOf(peer);
        const ChatShots after = co_await std::move(again);
        const bool heldAfter = after.blocking(desktop);
        ports.photoShotsMoved(peer, heldAfter);
        ports.chatMoved(peer);
        state_.notifyListeners();
        if (!heldBefore && heldAfter) ports.clearNotifications(peer);
        auto refreshing = ports.refreshContacts();
        co_await std::move(refreshing);
        if (blockScreenshots && ports.isEveryday(db)) {
            auto card = readShotsCard();
            co_await std::move(card);
        }
    } catch (const std::exception& e) {
        trace("shots: not taken (" + shotsTypeOf(e) + ")");
    }
}

QCoro::Task<bool> AppStateScreen::_shotsBlock(VeskDb* db, std::string peer) {
    if (!db) co_return false;
    try {
        auto reading = db->shotsOf(peer);
        const ChatShots rule = co_await std::move(reading);
        co_return rule.blocking(ports.desktop());
    } catch (const std::exception& e) {
        trace("shots: not read for the shade (" + shotsTypeOf(e) + ")");
        co_return false;
    }
}

QCoro::Task<> AppStateScreen::setChatShots(std::string peer, bool on) {
    VeskDb* db = ports.dbOf(peer);
    if (!db) co_return;
    auto reading = db->shotsOf(peer);
    const ChatShots rule = co_await std::move(reading);
    if (!rule.peerCan(ports.desktop()) || rule.blocked || rule.on == on) co_return;
    auto turning = _turnShots(peer, on, db);
    co_await std::move(turning);
}

QCoro::Task<bool> AppStateScreen::_turnShots(std::string peer, bool on, VeskDb* db) {
    const bool desktop = ports.desktop();
    auto reading = db->shotsOf(peer);
    const bool heldBefore = (co_await std::move(reading)).blocking(desktop);
    auto turning = db->turnShots(peer, on);
    const std::optional<std::int64_t> counter = co_await std::move(turning);
    if (!counter) co_return false;
    auto again = db->shotsOf(peer);
    const bool heldAfter = (co_await std::move(again)).blocking(desktop);
    if (!heldBefore && heldAfter) ports.clearNotifications(peer);
    ports.photoShotsMoved(peer, heldAfter);
    const std::string uid = shotsUid(peer);
    const std::string body = std::to_string(*counter);
    auto queueing = db->queueFrame(uid, "shots", peer, body);
    co_await std::move(queueing);
    ports.chatMoved(peer);
    state_.notifyListeners();
    try {
        auto refreshing = ports.refreshContacts();
        co_await std::move(refreshing);
    } catch (const std::exception& e) {
        trace("shots: list not read again (" + shotsTypeOf(e) + ")");
    }
    auto asking = ports.blockedAnywhere(peer);
    const bool blocked = co_await std::move(asking);
    if (!blocked) ports.frameNow(peer, uid, "shots", body);
    co_return true;
}

// ---------------------------------------------------------------- window flags

void AppStateScreen::forceSecure(bool on) {
    forcedSecure_ = on ? forcedSecure_ + 1 : std::max(0, forcedSecure_ - 1);
    runDetached(_applyScreenSecure(), [](std::exception_ptr e) { trace(failureNote("screen", "not applied", e)); });
}

bool AppStateScreen::pinBlocksShots() const { return oldAndroid_ && lock().on(); }

bool AppStateScreen::windowSecure() const {
    const LockFacts l = lock();
    if (forcedSecure_ >= 1) return true;
    if ((l.enabled || l.readFailed) && l.locked) return true;
    if (l.vaultOpen || pinBlocksShots()) return true;
    return blockScreenshots;
}

bool AppStateScreen::recentsHidden() const {
    const LockFacts l = lock();
    if (l.on()) return true;
    return l.lockedForRecents();
}

QCoro::Task<> AppStateScreen::applyOne(bool recents, bool value) {
    std::optional<bool>& applied = recents ? appliedRecents_ : appliedSecure_;
    const char* method = recents ? "setRecentsHidden" : "setSecure";
    if (applied == value) co_return;
    applied = value;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (applied != value) co_return;
        try {
            ports.platform(method, value);
            co_return;
        } catch (const std::exception& e) {
            trace(std::string(method) + ": " + e.what());
        }
    }
    if (applied == value) applied.reset();
}

QCoro::Task<> AppStateScreen::_applyScreenSecure() {
    if (!lockSeen_ || !lockSeen_->loaded) co_return;
    auto secure = applyOne(false, windowSecure());
    co_await std::move(secure);
    auto recents = applyOne(true, recentsHidden());
    co_await std::move(recents);
}

QCoro::Task<> AppStateScreen::loadScreenSecure() {
    try {
        const auto sdk = ports.sdkLevel();
        oldAndroid_ = sdk && *sdk >= 1 && *sdk < 33;
    } catch (const std::exception&) {
        oldAndroid_ = false;
    }
    if (!lockSeen_) {
        lockSeen_ = ports.lockNow();
        ports.followLock([this] { _lockMoved(); });
    }
    try {
        auto reading = ports.readBlockSetting();
        blockScreenshots = co_await std::move(reading) == "true";
        if (blockScreenshots) {
            auto card = readShotsCard();
            co_await std::move(card);
        }
    } catch (const std::exception& e) {
        trace("shots card: not read (" + shotsTypeOf(e) + ")");
    }
    loaded_ = true;
    auto applying = _applyScreenSecure();
    co_await std::move(applying);
    state_.notifyListeners();
}

void AppStateScreen::_lockMoved() {
    const LockFacts now = ports.lockNow();
    const LockFacts was = lock();
    if (lockSeen_ && now.loaded == was.loaded && now.on() == was.on() &&
        now.lockedForRecents() == was.lockedForRecents() && now.vaultOpen == was.vaultOpen)
        return;
    const bool onMoved = now.on() != was.on();
    lockSeen_ = now;
    runDetached(_applyScreenSecure(), [](std::exception_ptr e) { trace(failureNote("screen", "not applied", e)); });
    if (onMoved) state_.notifyListeners();
}

void AppStateScreen::windowAttached() {
    appliedSecure_.reset();
    appliedRecents_.reset();
    if (loaded_)
        runDetached(_applyScreenSecure(), [](std::exception_ptr e) { trace(failureNote("screen", "not applied", e)); });
}

// ---------------------------------------------------------------- the shots card

QCoro::Task<> AppStateScreen::readShotsCard() {
    VeskDb& everyday = state_.everydayDb();
    auto listing = everyday.shotsCanTurnOn();
    const bool can = !(co_await std::move(listing)).empty();
    if (can == shotsCardCan) co_return;
    shotsCardCan = can;
    state_.notifyListeners();
}

QCoro::Task<int> AppStateScreen::answerShotsCard(bool yes) {
    if (ports.quiet()) co_return 0;
    int turned = 0;
    if (yes) {
        VeskDb& everyday = state_.everydayDb();
        auto listing = everyday.shotsCanTurnOn();
        const std::vector<std::string> peers = co_await std::move(listing);
        if (peers.empty()) {
            auto card = readShotsCard();
            co_await std::move(card);
            co_return 0;
        }
        for (const std::string& peer : peers) {
            auto turning = _turnShots(peer, true, &everyday);
            const bool went = co_await std::move(turning);
            if (went) ++turned;
        }
    }
    blockScreenshots = false;
    auto dropping = ports.dropBlockSetting();
    co_await std::move(dropping);
    auto applying = _applyScreenSecure();
    co_await std::move(applying);
    state_.notifyListeners();
    co_return turned;
}

}  // namespace zenfa
