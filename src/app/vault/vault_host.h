// What the vault work of the application state reaches outside the rows of a
// hidden-chat vault: the vault database file of a container, the vault PIN
// entry of the app lock, the files of hidden chats, the notification shade
// and the chat mover. The host holds no state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/vault/chat_mover.h"

namespace zenfa::vault {

// What the host asks of the app lock and the notifications; set by the
// program's start (tests set their own).
struct VaultHostHooks {
    // Stores the vault PIN of this session's vault with the key wrapped behind it.
    std::function<QCoro::Task<bool>(std::string pin, std::string key)> setupVaultPin;
    std::function<QCoro::Task<void>()> clearVaultPin;
    // Whether the lock state is in the decoy session; whether the app lock is on.
    std::function<bool()> inDecoy;
    std::function<bool()> lockOn;
    std::function<void(const std::string& chat)> clearNotificationsFor;
    std::function<void(const std::string& label)> clearAllNotifications;
};
VaultHostHooks& vaultHostHooks();

// A new vault key: 32 secure random bytes as 64 lower-case hex digits.
std::string newVaultKey();
// The full path of a chat's relative file name ("media/..." or
// "wallpapers/...") in the container's folders; none for any other name, an
// absolute rest or one with a ".." segment.
std::optional<std::string> chatFilePath(const std::string& name, const VeskContainer& container,
                                        const std::string& documents = documentsFolder());

class LiveVaultHost {
public:
    static const LiveVaultHost& instance();

    // This session's vault: the decoy's while the lock is in the decoy session.
    const VeskContainer& sessionVault() const;
    QCoro::Task<std::unique_ptr<VeskDb>> openVault(const VeskContainer& container, std::string key) const;
    // Creates the vault database; gives the public seal key of the everyday
    // vault, or "" for the decoy's.
    QCoro::Task<std::string> makeVault(const VeskContainer& container, std::string key) const;
    QCoro::Task<bool> putEntry(const VeskContainer& container, std::string pin, std::string key) const;
    QCoro::Task<void> clearEntry(const VeskContainer& container) const;
    bool lockOn() const;
    // Moves one file between folders, making the target's folder; a rename
    // that fails falls back to copy and shred.
    QCoro::Task<void> moveFile(std::string from, std::string to) const;
    void clearShade(const std::vector<std::string>& chats) const;
    std::unique_ptr<SqlChatMover> mover(VeskDb& primary, VeskDb* vault) const;
    std::string documents() const { return documentsFolder(); }
};

}  // namespace zenfa::vault
