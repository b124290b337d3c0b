#include "app/receive/app_state_prefs.h"

#include <charconv>

#include "app/db/key_store_call.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/files/drop_hosts.h"
#include "app/lock/vesk_container.h"
#include "core/store/key_store.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

namespace {

constexpr std::int64_t kGhostSecsDefault = 300;

std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

AppStatePrefs::AppStatePrefs(AppState& state)
    : session([] { return currentSession(); }),
      applyDropHosts([&state](const std::string& hosts) { return state.engine().fileInit(hosts); }),
      state_(state) {}

std::string AppStatePrefs::containerKey(const std::string& name) const {
    auto view = session();
    if (!view) throw std::runtime_error("prefs: no session");
    return view->live().container().key(name);
}

QCoro::Task<std::pair<bool, std::int64_t>> AppStatePrefs::loadGhostPref() {
    auto reading = keyStoreReadSome({containerKey("ghost_on"), containerKey("ghost_secs")});
    const auto values = co_await std::move(reading);
    auto value = [&](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(containerKey(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    const bool on = value("ghost_on") == "1";
    co_return std::make_pair(on, wholeNumber(value("ghost_secs")).value_or(kGhostSecsDefault));
}

QCoro::Task<std::pair<bool, std::int64_t>> AppStatePrefs::loadChatBurn(std::string chatId, bool group) {
    std::optional<std::int64_t> own;
    try {
        auto reading = session()->chatBurnOf(chatId, group);
        own = co_await std::move(reading);
        if (own && *own < 0) own.reset();
    } catch (const std::exception& e) {
        trace("chat timer: not read (" + exceptionTypeName(e) + ")");
        own.reset();
    }
    auto defaults = loadGhostPref();
    const auto fallback = co_await std::move(defaults);
    if (!own) co_return fallback;
    if (*own > 0) co_return std::make_pair(true, *own);
    co_return std::make_pair(false, fallback.second);
}

QCoro::Task<void> AppStatePrefs::saveChatBurn(std::string chatId, bool on, std::int64_t seconds, bool group) {
    try {
        auto saving = session()->setChatBurn(chatId, on ? std::max<std::int64_t>(seconds, 0) : 0, group);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        trace("chat timer: not kept (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<bool> AppStatePrefs::loadDisguisePref() {
    auto reading = keyStoreRead(containerKey("disguise_on"));
    co_return (co_await std::move(reading)) == "1";
}

QCoro::Task<void> AppStatePrefs::saveDisguisePref(bool on) {
    auto writing = keyStoreWrite(containerKey("disguise_on"), on ? "1" : "0");
    co_await std::move(writing);
}

QCoro::Task<bool> AppStatePrefs::loadChatDisguise(std::string chatId, bool burner, bool group) {
    std::optional<bool> own;
    try {
        auto reading = session()->voiceDisguiseOf(chatId, group);
        own = co_await std::move(reading);
    } catch (const std::exception& e) {
        trace("voice choice: not read (" + exceptionTypeName(e) + ")");
        own.reset();
    }
    if (own) co_return *own;
    if (burner) co_return true;
    auto reading = loadDisguisePref();
    co_return co_await std::move(reading);
}

QCoro::Task<void> AppStatePrefs::saveChatDisguise(std::string chatId, bool on, bool group) {
    auto saving = session()->setVoiceDisguise(chatId, on, group);
    co_await std::move(saving);
}

QCoro::Task<void> AppStatePrefs::setLight(bool light) {
    ThemeChoice::setLight(light);
    ++themeRevision;
    state_.notifyListeners();
    auto writing = keyStoreWrite(std::string(kThemeLightKey), light ? "true" : "false");
    co_await std::move(writing);
}

QCoro::Task<void> AppStatePrefs::setAccent(VeskAccent accent) {
    if (accent == ThemeChoice::accent()) co_return;
    ThemeChoice::setAccent(accent);
    ++themeRevision;
    state_.notifyListeners();
    auto writing = keyStoreWrite(std::string(kThemeAccentKey), std::string(accentName(accent)));
    co_await std::move(writing);
}

QCoro::Task<void> AppStatePrefs::loadThemePref() {
    try {
        auto light = keyStoreRead(std::string(kThemeLightKey));
        ThemeChoice::setLight(lightFromStored(co_await std::move(light)));
        auto accent = keyStoreRead(std::string(kThemeAccentKey));
        const auto name = co_await std::move(accent);
        ThemeChoice::setAccent(accentByName(name ? std::optional<std::string_view>(*name) : std::nullopt));
    } catch (const std::exception& e) {
        trace(std::string("theme pref: ") + e.what());
    }
}

QCoro::Task<std::string> AppStatePrefs::loadDropHosts() {
    const std::string fallback = dropHostsText(deploymentDropHosts()).value_or(std::string());
    auto store = preferencesStore();
    if (!store) co_return fallback;
    try {
        auto reading = runOnWorker([store] { return store->read(kDropHostsKey); });
        const std::optional<std::string> stored = co_await std::move(reading);
        if (!stored) co_return fallback;
        if (auto hosts = dropHostsText(*stored)) co_return *hosts;
        trace("drop hosts: stored choice not taken (malformed)");
    } catch (const std::exception& e) {
        trace("drop hosts: not read (" + exceptionTypeName(e) + ")");
    }
    co_return fallback;
}

QCoro::Task<std::string> AppStatePrefs::saveDropHosts(std::optional<std::string> hosts) {
    std::optional<std::string> chosen;
    if (hosts) {
        chosen = dropHostsText(*hosts);
        if (!chosen) co_return "error: bad host";
    }
    auto store = preferencesStore();
    if (!store) throw std::runtime_error("drop hosts: no preferences store");
    auto writing = runOnWorker([store, chosen] {
        if (chosen) store->write(kDropHostsKey, *chosen);
        else store->remove(kDropHostsKey);
        return true;
    });
    co_await std::move(writing);
    co_return applyDropHosts(chosen ? *chosen : dropHostsText(deploymentDropHosts()).value_or(std::string()));
}

}  // namespace zenfa
