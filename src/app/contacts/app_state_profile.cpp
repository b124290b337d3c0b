#include "app/contacts/app_state_profile.h"

#include <charconv>

#include "app/lock/within.h"
#include "app/session/completer.h"
#include "app/session/messaging_fields.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {
namespace {

constexpr std::string_view kHandleKey = "my_handle", kBioKey = "my_handle_bio", kListedKey = "my_handle_listed",
                           kNameKey = "my_handle_name", kAvatarKey = "my_avatar";
constexpr Millis kTurnGap{1'100};

std::optional<std::int64_t> numberOf(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

void noteRepoint(std::exception_ptr e) { trace(failureNote("handle", "not repointed", e)); }

std::string& webHost() {
    static std::string host = "zenfa.example";
    return host;
}

}  // namespace

std::string relayWebHost() { return webHost(); }
void setRelayWebHost(std::string host) { webHost() = std::move(host); }

std::optional<std::int64_t> RepointTurns::settled(const std::optional<std::string>& result) {
    isGoing = false;
    if (!result || *result == "ok" || result->find("taken") != std::string::npos ||
        result->find("not yours") != std::string::npos) {
        isSettled = true;
        failures = 0;
        return std::nullopt;
    }
    isSettled = false;
    ++failures;
    return repointRetryMinutes(failures) * 60'000;
}

struct AppStateProfile::Turn {
    Completer done;
    bool failed = false;
};

AppStateProfile::AppStateProfile(MessagingFields& fields, ProfilePorts ports)
    : fields_(fields),
      ports_(std::move(ports)),
      repoint_(HandleRepoint::Ops{ports_.currentInvite, ports_.claim, ports_.fetch, ports_.faceKey,
                                  ports_.readSecure, ports_.writeSecure}) {}

AppStateProfile::~AppStateProfile() {
    *alive_ = false;
    if (fields_.repointTimer) fields_.repointTimer->stop();
}

void AppStateProfile::notify() {
    if (ports_.notify) ports_.notify();
}

QCoro::Task<void> AppStateProfile::loadMyHandle() {
    auto alive = alive_;
    const auto handle = co_await ports_.readSecure(std::string(kHandleKey));
    const auto listed = co_await ports_.readSecure(std::string(kListedKey));
    const auto name = co_await ports_.readSecure(std::string(kNameKey));
    if (!*alive) co_return;
    fields_.myHandle = handle;
    fields_.handleListed = listed == "1";
    fields_.handleName = name.value_or("");
    notify();
}

std::optional<std::string> AppStateProfile::myHandle() const {
    if (ports_.quiet()) return std::nullopt;
    return fields_.myHandle;
}
bool AppStateProfile::handleForeign() const { return !ports_.quiet() && fields_.handleForeign; }
std::string AppStateProfile::handleName() const { return ports_.quiet() ? std::string() : fields_.handleName; }
bool AppStateProfile::handleListed() const { return !ports_.quiet() && fields_.handleListed; }

void AppStateProfile::setForeign(bool value) {
    if (fields_.handleForeign == value) return;
    fields_.handleForeign = value;
    notify();
}

bool AppStateProfile::repointArmed() const { return fields_.repointTimer && fields_.repointTimer->isActive(); }

void AppStateProfile::arm(std::int64_t ms, std::function<void()> then) {
    if (!fields_.repointTimer) fields_.repointTimer = std::make_shared<Timer>();
    fields_.repointTimer->start(Millis(ms), false, std::move(then));
}

void AppStateProfile::maybeRepoint() {
    if (!fields_.myHandle || ports_.onion().empty() || !ports_.firstContactLoaded()) return;
    if (turns_.isSettled || turns_.isGoing || !ports_.routeReady()) return;
    turns_.going();
    if (fields_.repointTimer) fields_.repointTimer->stop();
    auto alive = alive_;
    arm(repointDelaySeconds(ports_.random) * 1000, [this, alive] {
        if (*alive) runDetached(repointHandle(), noteRepoint);
    });
}

void AppStateProfile::repointNow() {
    turns_.reset();
    turns_.going();
    if (fields_.repointTimer) fields_.repointTimer->stop();
    runDetached(repointHandle(), noteRepoint);
}

void AppStateProfile::stopRepoint() {
    if (fields_.repointTimer) fields_.repointTimer->stop();
    fields_.myHandle.reset();
}

QCoro::Task<std::shared_ptr<AppStateProfile::Turn>> AppStateProfile::takeTurn() {
    auto alive = alive_;
    auto before = std::exchange(pending_, std::make_shared<Turn>());
    auto mine = pending_;
    if (before) {
        co_await before->done;
        if (before->failed) {
            if (*alive) finishTurn(mine, true);
            throw HandleTurnFailed();
        }
        co_await sleepFor(kTurnGap);
    }
    co_return mine;
}

void AppStateProfile::finishTurn(const std::shared_ptr<Turn>& turn, bool failed) {
    turn->failed = failed;
    if (pending_ == turn) pending_.reset();
    turn->done.complete();
}

QCoro::Task<void> AppStateProfile::repointHandle() {
    auto alive = alive_;
    std::shared_ptr<Turn> turn;
    try {
        turn = co_await takeTurn();
    } catch (const HandleTurnFailed&) {
        if (*alive) repointLater("error: HandleTurnFailed");
        co_return;
    }
    if (!*alive) co_return;
    bool failed = false;
    try {
        co_await repointHandleNow();
    } catch (...) {
        failed = true;
    }
    if (*alive) finishTurn(turn, failed);
}

QCoro::Task<void> AppStateProfile::repointHandleNow() {
    auto alive = alive_;
    if (ports_.wiping()) co_return;
    if (!fields_.myHandle || ports_.onion().empty()) {
        turns_.putBack();
        co_return;
    }
    if (ports_.everydayHeld() || !ports_.routeReady()) {
        turns_.putBack();
        co_return;
    }
    const std::string handle = *fields_.myHandle;
    // The handle may change or a wipe begin while the claim waits its turn.
    auto still = [this, alive, handle] { return *alive && fields_.myHandle == handle && !ports_.wiping(); };
    std::optional<std::string> result;
    try {
        result = co_await repoint_.repoint(handle, false, still);
    } catch (const std::exception& e) {
        if (*alive) repointLater("error: " + exceptionTypeName(e));
        co_return;
    }
    if (!*alive) co_return;
    if (result) setForeign(result->find("taken") != std::string::npos);
    repointLater(result);
}

void AppStateProfile::repointLater(const std::optional<std::string>& result) {
    const auto pause = turns_.settled(result);
    if (!pause) return;
    if (fields_.repointTimer) fields_.repointTimer->stop();
    auto alive = alive_;
    arm(*pause, [this, alive] {
        if (*alive) maybeRepoint();
    });
}

QCoro::Task<void> AppStateProfile::setMyHandle(std::optional<std::string> handle, std::string bio,
                                               std::optional<std::string> invite) {
    auto alive = alive_;
    fields_.myHandle = handle;
    fields_.handleForeign = false;
    if (!handle) {
        co_await repoint_.forget();
        for (auto key : {kHandleKey, kBioKey, kListedKey, kNameKey}) co_await ports_.writeSecure(std::string(key), {});
        if (!*alive) co_return;
        fields_.handleListed = false;
        fields_.handleName.clear();
    } else {
        co_await ports_.writeSecure(std::string(kHandleKey), *handle);
        co_await ports_.writeSecure(std::string(kBioKey), bio);
        if (invite) co_await repoint_.claimed(*handle, *invite);
        if (!*alive) co_return;
    }
    if (fields_.repointTimer) fields_.repointTimer->stop();
    turns_.reset();
    maybeRepoint();
    notify();
}

QCoro::Task<std::string> AppStateProfile::releaseHandle(std::string handle) {
    auto alive = alive_;
    if (fields_.repointTimer) fields_.repointTimer->stop();
    auto turn = co_await takeTurn();
    std::string answer;
    try {
        answer = co_await ports_.release(handle);
    } catch (...) {
        if (*alive) finishTurn(turn, true);
        throw;
    }
    if (!*alive) co_return answer;
    if (answer == "ok" && fields_.myHandle == handle) {
        try {
            co_await setMyHandle(std::nullopt);
        } catch (...) {
            if (*alive) finishTurn(turn, true);
            throw;
        }
    }
    if (*alive) finishTurn(turn, false);
    co_return answer.empty() ? std::string("error: not sent") : answer;
}

QCoro::Task<std::string> AppStateProfile::setHandleListing(bool listed, std::string name) {
    auto alive = alive_;
    if (!fields_.myHandle || ports_.quiet()) co_return std::string("error: no handle");
    std::string shown;
    if (listed) {
        const auto first = name.find_first_not_of(" \t\r\n");
        const auto last = name.find_last_not_of(" \t\r\n");
        if (first != std::string::npos) shown = name.substr(first, last - first + 1);
    }
    const std::string answer = co_await ports_.listing(*fields_.myHandle, listed, shown);
    if (!*alive || answer != "ok") co_return answer;
    fields_.handleListed = listed;
    fields_.handleName = shown;
    co_await ports_.writeSecure(std::string(kListedKey), std::string(listed ? "1" : "0"));
    co_await ports_.writeSecure(std::string(kNameKey), shown);
    if (*alive) notify();
    co_return answer;
}

QCoro::Task<void> AppStateProfile::checkHandle() {
    auto alive = alive_;
    if (!fields_.myHandle || ports_.onion().empty()) co_return;
    try {
        const HandleAtRegistry at = co_await repoint_.check(*fields_.myHandle);
        if (!*alive) co_return;
        if (at == HandleAtRegistry::mine) setForeign(false);
        else if (at == HandleAtRegistry::foreign) setForeign(true);
    } catch (const std::exception& e) {
        trace(failureNote("handle", "not checked", e));
    }
}

QCoro::Task<void> AppStateProfile::setMyAvatar(std::optional<std::int64_t> number) {
    auto alive = alive_;
    const bool quiet = ports_.quiet();
    (quiet ? fields_.quietAvatar : fields_.myAvatar) = number.value_or(0);
    const std::string key = ports_.containerKey(std::string(kAvatarKey));
    if (number) co_await ports_.writeSecure(key, std::to_string(*number));
    else co_await ports_.writeSecure(key, {});
    if (*alive) notify();
}

QCoro::Task<void> AppStateProfile::loadMyAvatar() {
    auto alive = alive_;
    const auto stored = co_await ports_.readSecure(std::string(kAvatarKey));
    if (!*alive) co_return;
    fields_.myAvatar = numberOf(stored).value_or(0);
    notify();
}

std::int64_t AppStateProfile::myAvatar() const { return ports_.quiet() ? fields_.quietAvatar : fields_.myAvatar; }

}  // namespace zenfa
