#include "desktop/store/vault_stores.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/fs/file_system.h"
#include "core/runtime/main_thread.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

using nlohmann::json;

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool wanted(const std::string& key, const std::optional<std::vector<std::string>>& filter) {
    if (!startsWith(key, VaultPrefs::kPrefix)) return false;
    return !filter || std::find(filter->begin(), filter->end(), key) != filter->end();
}

PrefValue valueOf(const json& entry) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string())
        throw std::runtime_error("preference is not a [tag, value] pair");
    const std::string& tag = entry[0].get_ref<const std::string&>();
    const json& value = entry[1];
    if (tag == "b") return value.get<bool>();
    if (tag == "i") return value.get<std::int64_t>();
    if (tag == "d") return value.get<double>();  // an integer widens
    if (tag == "l") return value.get<std::vector<std::string>>();
    return value.get<std::string>();
}

json entryOf(const PrefValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return json::array({"b", v});
            else if constexpr (std::is_same_v<T, std::int64_t>) return json::array({"i", v});
            else if constexpr (std::is_same_v<T, double>) return json::array({"d", v});
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) return json::array({"l", v});
            else return json::array({"s", v});
        },
        value);
}

}  // namespace

PrefMap VaultPrefs::all() const {
    const auto stored = vault_.read(kVaultPrefsKey);
    PrefMap prefs;
    if (!stored) return prefs;
    const json object = json::parse(*stored);  // a format error passes to the caller
    if (!object.is_object()) throw std::runtime_error("preferences are not an object");
    try {
        for (const auto& [key, entry] : object.items()) prefs.emplace(key, valueOf(entry));
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("preference of the wrong type: ") + e.what());
    }
    return prefs;
}

PrefMap VaultPrefs::getAll(const std::optional<std::vector<std::string>>& filter) const {
    PrefMap prefs = all();
    std::erase_if(prefs, [&](const auto& entry) { return !wanted(entry.first, filter); });
    return prefs;
}

QCoro::Task<void> VaultPrefs::save(const PrefMap& prefs) {
    json object = json::object();
    for (const auto& [key, value] : prefs) object[key] = entryOf(value);
    return vault_.write(kVaultPrefsKey, object.dump());
}

QCoro::Task<bool> VaultPrefs::setValue(std::string key, PrefValue value) {
    PrefMap prefs = all();
    prefs[key] = std::move(value);
    auto pending52 = save(prefs);
    co_await std::move(pending52);
    co_return true;
}

QCoro::Task<bool> VaultPrefs::remove(std::string key) {
    PrefMap prefs = all();
    if (prefs.erase(key) == 0) co_return true;
    auto pending53 = save(prefs);
    co_await std::move(pending53);
    co_return true;
}

QCoro::Task<bool> VaultPrefs::clear(std::optional<std::vector<std::string>> filter) {
    PrefMap prefs = all();
    std::erase_if(prefs, [&](const auto& entry) { return wanted(entry.first, filter); });
    auto pending54 = save(prefs);
    co_await std::move(pending54);
    co_return true;
}

namespace {
// A key-store write runs on by itself; its failure is noted, not lost.
QCoro::Task<void> noted(QCoro::Task<void> write, std::string what) {
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        traceFailure("vault key store", what, e);
    }
}
}  // namespace

// The calls take copies: a call that timed out may still run later.
std::optional<std::string> VaultStorage::read(const std::string& key) {
    return callOnMainThread([this, key] { return vault_.read(key); });
}

void VaultStorage::write(const std::string& key, const std::string& value) {
    callOnMainThread([this, key, value] { noted(vault_.write(key, value), "value not written"); });
}

void VaultStorage::remove(const std::string& key) {
    callOnMainThread([this, key] { noted(vault_.deleteKey(key), "value not deleted"); });
}

void VaultStorage::removeAll() {
    callOnMainThread([this] { noted(vault_.deleteAll(), "values not deleted"); });
}

QCoro::Task<void> VaultStorage::written() {
    try {
        co_await vault_.settled();
    } catch (const VaultLocked&) {
    }
}

std::vector<std::string> VaultStorage::keys() {
    throw std::logic_error("the key store lists no keys on the computer");
}

namespace desktop_paths {

std::string desktopDataDir() {
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) return joinPath(local, "Zenfa");
    const char* profile = std::getenv("USERPROFILE");
    const std::string base = profile && *profile ? profile : std::filesystem::current_path().string();
    return joinPath(joinPath(joinPath(base, "AppData"), "Local"), "Zenfa");
}

bool makePrivateDir(const std::string& path) {
    try {
        files().makeFolders(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace desktop_paths

std::string DesktopPaths::dir(const char* name) const {
    const std::string path = joinPath(dataDir_, name);
    desktop_paths::makePrivateDir(dataDir_);
    desktop_paths::makePrivateDir(path);
    return path;
}

}  // namespace zenfa
