// The computer's encrypted key-value vault, one per run, bound to the file
// "vault.kv" in the data folder (layout in vault_file.h). It opens by a
// passphrase or by the account seal; while open it answers reads at once and
// writes every change through one chain of steps, each of which starts only
// after the one before it has ended, whatever its outcome. A step builds the
// whole file from a copy of the values and swaps the copy in only once the
// file is on the disk, so a failed write never leaves half a change behind.
//
// Everything runs on the main thread but key derivations, seal jobs and the
// disk, which run on short-lived workers.
#pragma once

#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "desktop/seal/system_seal.h"
#include "desktop/vault/vault_crypto.h"
#include "desktop/vault/vault_disk.h"
#include "desktop/vault/vault_file.h"

namespace zenfa {

// What the file on disk asks for.
enum class VaultLockKind { passphrase, system, otherVersion };
// How an open through the account seal ended.
enum class SealedOpen { opened, missing, unreachable, otherVersion };

inline constexpr const char* kVaultForgetOwed = "zenfa.vault.forget";
inline constexpr std::size_t kLeastPassphrase = 12;  // Unicode code points

// Unicode code points of UTF-8 text (a byte that starts no sequence counts as one).
std::size_t codePoints(std::string_view text);

class DesktopVault {
public:
    explicit DesktopVault(std::string path, std::shared_ptr<const VaultCrypto> crypto = nullptr,
                          std::shared_ptr<VaultDisk> disk = nullptr);
    ~DesktopVault();
    DesktopVault(const DesktopVault&) = delete;
    DesktopVault& operator=(const DesktopVault&) = delete;

    const std::string& path() const { return path_; }
    bool exists() const;
    // Read from disk each time; nothing when the file cannot be read.
    QCoro::Task<std::optional<VaultLockKind>> lockKind() const;
    bool hasPassphrase() const;
    bool isOpen() const { return vaultKey_.has_value() && values_.has_value(); }
    // Whether the last open met a file whose head this build cannot read.
    bool sawOtherVersion() const { return sawOtherVersion_; }
    const std::optional<Bytes>& salt() const { return salt_; }
    const std::vector<VaultSlot>& slotList() const { return slotList_; }

    // Errors: std::logic_error("a vault is already there", "no key from the
    // engine"), std::invalid_argument("passphrase too short"), FileError.
    QCoro::Task<void> create(std::string passphrase);
    // The seal's SealError passes to the caller.
    QCoro::Task<void> createSealed(SystemSeal& seal);
    // False for a wrong passphrase, a damaged body or an unreadable version.
    // A failure to read the file is raised.
    QCoro::Task<bool> open(std::string passphrase, SystemSeal* seal = nullptr);
    QCoro::Task<SealedOpen> openSealed(SystemSeal& seal);

    // Sees every change handed in, written or not. VaultLocked when closed.
    std::optional<std::string> read(const std::string& key) const;
    // VaultLocked at once when closed; the task ends when the change is written.
    QCoro::Task<void> write(const std::string& key, const std::string& value);
    QCoro::Task<void> deleteKey(const std::string& key);
    QCoro::Task<void> deleteAll();
    // Reader and writer of one key, for parts that must not see the vault.
    std::function<std::optional<std::string>()> readerOf(std::string key);
    std::function<QCoro::Task<void>(std::string)> writerOf(std::string key);
    // Done once every change queued so far is on the disk (or has failed).
    QCoro::Task<void> settled();

    // Forgets the key and the values; salt and slots stay. Steps that run
    // later fail with VaultLocked.
    void close();
    // Closes, then overwrites "vault.kv" and "vault.kv.new" with random bytes
    // and deletes them; a failure on one file still does the other.
    void destroy();
    // Has the seal forget what it keeps for this vault; never fails.
    QCoro::Task<void> forgetSystem(SystemSeal& seal);
    // Pays the owed forget ("zenfa.vault.forget" = "1"); never fails.
    QCoro::Task<void> forgetOwed(SystemSeal& seal);

    // Passphrase changes: each one re-keys the vault (a new vault key, one new slot).
    QCoro::Task<void> addPassphrase(std::string passphrase, SystemSeal* seal = nullptr);
    QCoro::Task<bool> changePassphrase(std::string current, std::string next);
    QCoro::Task<bool> removePassphrase(std::string passphrase, SystemSeal& seal);
    // Whether an 81-byte passphrase slot opens with the passphrase; the vault need not be open.
    QCoro::Task<bool> checkSlot(Bytes slot, std::string passphrase) const;
    // Whether the passphrase opens the first passphrase slot to the current vault key.
    QCoro::Task<bool> isPassphrase(std::string passphrase);
    // Rehearsals: the same derivations, file builds and seal calls with
    // throw-away keys; nothing is stored and the file is not touched.
    QCoro::Task<Bytes> rehearseAdd(std::string passphrase, SystemSeal* seal = nullptr);
    QCoro::Task<void> rehearseRemove(SystemSeal& seal);

private:
    struct Change {
        std::uint64_t id = 0;
        std::string key;
        std::optional<std::string> value;
        bool clearAll = false;
        void applyTo(VaultValues& values) const;
    };
    struct Step {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct StepAwaiter {
        std::shared_ptr<Step> step;
        bool await_ready() const noexcept { return !step || step->done; }
        void await_suspend(std::coroutine_handle<> handle) { step->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Resumes on a later turn of the event loop, so a step never starts
    // inside the call that hands it in.
    struct NextTurn {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    // A step of the write chain: waits for the step before it, runs `body`
    // and hands its outcome to the caller.
    QCoro::Task<void> chained(std::function<QCoro::Task<void>()> body);
    static void settle(Step& step);

    QCoro::Task<void> queue(Change change);
    QCoro::Task<void> writeFile(Bytes file);
    QCoro::Task<Bytes> readFile() const;
    QCoro::Task<void> start(SecureBytes vaultKey, Bytes salt, VaultSlot slot);
    QCoro::Task<bool> openOlder(const Bytes& file, std::string passphrase);
    void install(Bytes salt, std::vector<VaultSlot> slotList, SecureBytes vaultKey, VaultValues values);
    QCoro::Task<std::shared_ptr<SecureBytes>> slotKey(const VaultSlot& slot, std::string passphrase) const;
    QCoro::Task<void> rekey(std::function<std::vector<VaultSlot>(std::span<const std::uint8_t>)> slotsOf,
                            bool owe = false);
    QCoro::Task<void> rehearseWrite(std::shared_ptr<SecureBytes> vaultKey, std::vector<VaultSlot> slotList);
    QCoro::Task<std::shared_ptr<SecureBytes>> newPassphraseKey(std::string passphrase, const Bytes& passSalt) const;
    void checkOpen() const;

    std::string path_;
    int workFactor_ = kVaultWorkFactor;
    std::shared_ptr<const VaultCrypto> crypto_;
    std::shared_ptr<VaultDisk> disk_;
    std::optional<Bytes> salt_;
    std::vector<VaultSlot> slotList_;
    std::optional<SecureBytes> vaultKey_;
    std::optional<VaultValues> values_;
    std::deque<Change> queued_;
    std::uint64_t nextChange_ = 1;
    std::shared_ptr<Step> chain_;
    // False once the vault is gone: steps still under way then touch nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool sawOtherVersion_ = false;
};

}  // namespace zenfa
