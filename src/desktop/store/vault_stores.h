// The preferences store and the secure key store of the computer, both kept
// inside the desktop vault and nowhere else, and the standard folders under
// the data folder. Neither store caches anything: every call reads the
// vault's values (pending changes included), so nothing is left in memory
// once the vault closes, and a closed vault fails every call with VaultLocked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QCoroTask>

#include "core/store/key_store.h"
#include "desktop/vault/desktop_vault.h"

namespace zenfa {

// One preference: bool "b", integer "i", number "d", list of texts "l", text "s".
using PrefValue = std::variant<bool, std::int64_t, double, std::vector<std::string>, std::string>;
using PrefMap = std::map<std::string, PrefValue>;

inline constexpr const char* kVaultPrefsKey = "zenfa.prefs";

class VaultPrefs {
public:
    // Every key the preferences layer keeps starts with this.
    static constexpr const char* kPrefix = "pref.";

    explicit VaultPrefs(DesktopVault& vault) : vault_(vault) {}

    // Stored preferences whose keys start with the prefix (and `filter`, when
    // given, is among them). Throws VaultLocked, or std::runtime_error for a
    // stored value that is not an object of [tag, value] pairs matching their tags.
    PrefMap getAll(const std::optional<std::vector<std::string>>& filter = std::nullopt) const;
    QCoro::Task<bool> setValue(std::string key, PrefValue value);
    // Writes nothing when the key is not there.
    QCoro::Task<bool> remove(std::string key);
    QCoro::Task<bool> clear(std::optional<std::vector<std::string>> filter = std::nullopt);

private:
    PrefMap all() const;
    QCoro::Task<void> save(const PrefMap& prefs);
    DesktopVault& vault_;
};

// The secure key store inside the vault: one vault value per entry. The
// vault lives on the main thread; a call from a worker (key-store calls run
// on workers) is carried out there while the worker waits.
class VaultStorage final : public KeyStore {
public:
    explicit VaultStorage(DesktopVault& vault) : vault_(vault) {}
    std::optional<std::string> read(const std::string& key) override;
    // Handed to the vault's write chain; the value reads back at once. A
    // write that fails is noted in the trace and leaves the vault's earlier value.
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    // Waits for the vault's write chain; a locked vault ends it at once.
    QCoro::Task<void> written() override;
    // Not answered on the computer: throws std::logic_error.
    std::vector<std::string> keys() override;
    void removeAll();

private:
    DesktopVault& vault_;
};

namespace desktop_paths {
// The data folder: "Zenfa" in LOCALAPPDATA, else USERPROFILE/AppData/Local/Zenfa,
// else the same below the current folder. Read from the environment each time.
std::string desktopDataDir();
// Creates the folder and its parents; false when that fails.
bool makePrivateDir(const std::string& path);
}  // namespace desktop_paths

// The standard folders of the computer, inside the data folder. Each is made
// (failures ignored: the caller meets them when it uses the folder).
class DesktopPaths {
public:
    explicit DesktopPaths(std::string dataDir) : dataDir_(std::move(dataDir)) {}
    const std::string& dataDir() const { return dataDir_; }
    std::string temporaryDir() const { return dir("tmp"); }
    std::string documentsDir() const { return dir("docs"); }
    std::string supportDir() const { return dir("support"); }

private:
    std::string dir(const char* name) const;
    std::string dataDir_;
};

}  // namespace zenfa
