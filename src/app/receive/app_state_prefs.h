// Chat and appearance preferences: a chat's disappearing-message timer and
// voice disguise (each falling back to a container-wide default), and the
// light or dark palette with its accent. The chat values live in the chat's
// own row of the database that holds the chat; the defaults and the
// appearance in the secure key store. Also the installation's file-drop
// hosts (a plain setting of the preferences store), which the engine is
// handed at start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoroTask>

#include "core/theme/palette.h"

namespace zenfa {

class AppState;
class Session;

class AppStatePrefs {
public:
    explicit AppStatePrefs(AppState& state);

    // The view whose databases hold the chats; the current one unless set.
    std::function<std::shared_ptr<const Session>()> session;

    // (on, seconds) of a chat's timer: its own value, else the container's default.
    QCoro::Task<std::pair<bool, std::int64_t>> loadChatBurn(std::string chatId, bool group = false);
    QCoro::Task<void> saveChatBurn(std::string chatId, bool on, std::int64_t seconds, bool group = false);
    QCoro::Task<std::pair<bool, std::int64_t>> loadGhostPref();

    // A chat's own choice, else on in a room (`burner`), else the container's default.
    QCoro::Task<bool> loadChatDisguise(std::string chatId, bool burner = false, bool group = false);
    QCoro::Task<void> saveChatDisguise(std::string chatId, bool on, bool group = false);
    QCoro::Task<bool> loadDisguisePref();
    QCoro::Task<void> saveDisguisePref(bool on);

    // Each change shows at once (raising the theme revision) and is stored after.
    QCoro::Task<void> setLight(bool light);
    QCoro::Task<void> setAccent(VeskAccent accent);
    // At start: sets the palette and accent as stored, announcing nothing.
    QCoro::Task<void> loadThemePref();

    // The file-drop hosts in the engine's form: the stored choice, else the
    // deployment's default ("" for none). A choice that cannot be read, or
    // that is no longer well formed, falls back to the default.
    QCoro::Task<std::string> loadDropHosts();
    // Stores a choice ("" for none; none returns to the deployment's default)
    // and hands it to the engine at once. Answers "ok", "error: bad host" for
    // a choice that is no host list (nothing is stored then), or the engine's
    // refusal.
    QCoro::Task<std::string> saveDropHosts(std::optional<std::string> hosts);
    // Hands hosts to the engine; the engine's own call unless a test puts another in.
    std::function<std::string(const std::string& hosts)> applyDropHosts;

    // Raised by one at every change of the appearance.
    std::int64_t themeRevision = 0;

private:
    std::string containerKey(const std::string& name) const;
    AppState& state_;
};

}  // namespace zenfa
