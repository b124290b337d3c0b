// The vault host.
#include "app/vault/vault_host.h"

#include "app/db/router_rows.h"
#include "app/db/rows/heal_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/engine/vesk_engine.h"
#include "app/vault/vault_router.h"
#include "core/fs/file_system.h"
#include "core/runtime/worker.h"

namespace zenfa::vault {

VaultHostHooks& vaultHostHooks() {
    static VaultHostHooks hooks;
    return hooks;
}

std::string newVaultKey() {
    std::string bytes = randomBytes(32);
    std::string key = toHex(asBytes(bytes));
    std::fill(bytes.begin(), bytes.end(), '\0');
    return key;
}

std::optional<std::string> chatFilePath(const std::string& name, const VeskContainer& container,
                                        const std::string& documents) {
    const auto slash = name.find('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    const std::string part = name.substr(0, slash), rest = name.substr(slash + 1);
    if (part != "media" && part != "wallpapers") return std::nullopt;
    if (rest.empty() || rest.front() == '/' || rest.front() == '\\') return std::nullopt;
    if (rest.size() > 1 && rest[1] == ':') return std::nullopt;  // a drive letter
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find_first_of("/\\", at);
        if (end == std::string::npos) end = rest.size();
        if (rest.compare(at, end - at, "..") == 0 && end - at == 2) return std::nullopt;
        at = end + 1;
    }
    return joinPath(joinPath(documents, part + container.folderSuffix()), rest);
}

const LiveVaultHost& LiveVaultHost::instance() {
    static const LiveVaultHost host;
    return host;
}

const VeskContainer& LiveVaultHost::sessionVault() const {
    const auto& inDecoy = vaultHostHooks().inDecoy;
    return inDecoy && inDecoy() ? VeskContainer::decoyVault : VeskContainer::everydayVault;
}

QCoro::Task<std::unique_ptr<VeskDb>> LiveVaultHost::openVault(const VeskContainer& container, std::string key) const {
    const std::string documents = this->documents();
    const std::string path = container.dbPathIn(documents);
    auto looking = runOnWorker([path] { return files().exists(path); });
    if (!co_await std::move(looking)) throw VaultStateError("no vault here");
    auto db = VeskDb::withKey(container, documents, key);
    std::fill(key.begin(), key.end(), '\0');
    try {
        auto opening = db->open();
        co_await std::move(opening);
    } catch (...) {
        db->close();
        throw;
    }
    co_return db;
}

QCoro::Task<std::string> LiveVaultHost::makeVault(const VeskContainer& container, std::string key) const {
    const bool everyday = container == VeskContainer::everydayVault;
    std::string priv, pub;
    if (everyday) std::tie(priv, pub) = VeskEngine::instance().vaultKeys();  // fails before any file is made
    auto db = VeskDb::withKey(container, documents(), key);
    std::fill(key.begin(), key.end(), '\0');
    std::exception_ptr error;
    try {
        auto opening = db->open();
        DbHandle handle = co_await std::move(opening);
        if (everyday) {
            RowSql rows(handle);
            vaultMadeAfterRestore(rows);
            RouterRows::putMeta(*handle, "priv", priv);
        }
    } catch (...) {
        error = std::current_exception();
    }
    std::fill(priv.begin(), priv.end(), '\0');
    db->close();
    if (error) std::rethrow_exception(error);
    co_return everyday ? pub : std::string();
}

QCoro::Task<bool> LiveVaultHost::putEntry(const VeskContainer& container, std::string pin, std::string key) const {
    if (!(container == sessionVault())) throw VaultStateError("not this session's vault");
    const auto& setup = vaultHostHooks().setupVaultPin;
    if (!setup) throw VaultStateError("no app lock");
    auto storing = setup(std::move(pin), std::move(key));
    co_return co_await std::move(storing);
}

QCoro::Task<void> LiveVaultHost::clearEntry(const VeskContainer& container) const {
    if (!(container == sessionVault())) throw VaultStateError("not this session's vault");
    const auto& clear = vaultHostHooks().clearVaultPin;
    if (!clear) co_return;
    auto clearing = clear();
    co_await std::move(clearing);
}

bool LiveVaultHost::lockOn() const {
    const auto& on = vaultHostHooks().lockOn;
    return on && on();
}

QCoro::Task<void> LiveVaultHost::moveFile(std::string from, std::string to) const {
    auto moving = runOnWorker([from, to] {
        auto fs = files();
        const auto slash = to.find_last_of("/\\");
        if (slash != std::string::npos) fs.makeFolders(to.substr(0, slash));
        try {
            fs.rename(from, to);
        } catch (const FileError&) {
            // Across file systems, or a sealed file that cannot be renamed:
            // copy it, then shred the source. A failed copy leaves the source.
            // Only this file: its ".blur" companion is moved on its own.
            fs.write(to, fs.read(from));
            fs.shred(from);
        }
        return true;
    });
    co_await std::move(moving);
}

void LiveVaultHost::clearShade(const std::vector<std::string>& chats) const {
    const auto& hooks = vaultHostHooks();
    if (hooks.clearNotificationsFor)
        for (const auto& chat : chats) hooks.clearNotificationsFor(chat);
    if (hooks.clearAllNotifications) hooks.clearAllNotifications("hidden shade");
}

std::unique_ptr<SqlChatMover> LiveVaultHost::mover(VeskDb& primary, VeskDb* vault) const {
    return std::make_unique<SqlChatMover>(primary, vault);
}

}  // namespace zenfa::vault
