#include "desktop/vault/desktop_vault.h"
#include "desktop/vault/vault_parts.h"

#include <algorithm>
#include <stdexcept>

#include <QTimer>

#include "core/runtime/worker.h"

namespace zenfa {

using vault_parts::bytesOf;
using vault_parts::checkLength;
using vault_parts::part;

namespace {

void wipeValues(VaultValues& values) {
    for (auto& [key, value] : values) wipe(value);
    values.clear();
}

const VaultSlot* firstPassSlot(const std::vector<VaultSlot>& slotList) {
    for (const auto& slot : slotList) {
        if (slot.kind == kPassSlot && slot.data.size() == kPassSlotBytes) return &slot;
    }
    return nullptr;
}

}  // namespace

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

void DesktopVault::Change::applyTo(VaultValues& values) const {
    if (clearAll) {
        wipeValues(values);
    } else if (!value) {
        values.erase(key);
    } else {
        values[key] = *value;
    }
}

DesktopVault::DesktopVault(std::string path, std::shared_ptr<const VaultCrypto> crypto, std::shared_ptr<VaultDisk> disk)
    : path_(std::move(path)),
      crypto_(crypto ? std::move(crypto) : std::make_shared<EngineVaultCrypto>()),
      disk_(disk ? std::move(disk) : std::make_shared<VaultDisk>()) {}

DesktopVault::~DesktopVault() {
    *alive_ = false;
    close();
}

void DesktopVault::NextTurn::await_suspend(std::coroutine_handle<> handle) {
    QTimer::singleShot(0, [handle] { handle.resume(); });
}

bool DesktopVault::exists() const { return disk_->exists(path_); }

bool DesktopVault::hasPassphrase() const {
    return std::any_of(slotList_.begin(), slotList_.end(), [](const VaultSlot& s) { return s.kind == kPassSlot; });
}

void DesktopVault::checkOpen() const {
    if (!isOpen()) throw VaultLocked();
}

// --- the write chain ---

void DesktopVault::settle(Step& step) {
    step.done = true;
    auto waiters = std::move(step.waiters);
    for (auto handle : waiters) handle.resume();
}

QCoro::Task<void> DesktopVault::chained(std::function<QCoro::Task<void>()> body) {
    auto step = std::make_shared<Step>();
    auto before = std::exchange(chain_, step);
    auto alive = alive_;
    StepAwaiter waitForBefore{std::move(before)};
    co_await waitForBefore;
    NextTurn turn;
    co_await turn;
    std::exception_ptr error;
    try {
        if (!*alive) throw VaultLocked();
        auto running = body();
        co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    settle(*step);
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> DesktopVault::writeFile(Bytes file) {
    auto job = [disk = disk_, path = path_, file = std::move(file)]() {
        disk->replace(path, file);
        return true;
    };
    auto alive = alive_;
    auto writing = runOnWorker(std::move(job));
    co_await std::move(writing);
    if (!*alive) throw VaultLocked();
}

QCoro::Task<Bytes> DesktopVault::readFile() const {
    auto pending14 = runOnWorker([disk = disk_, path = path_]() { return disk->read(path); });
    Bytes file = co_await std::move(pending14);
    co_return file;
}

QCoro::Task<void> DesktopVault::queue(Change change) {
    checkOpen();
    queued_.push_back(change);
    return chained([this, change]() -> QCoro::Task<void> {
        struct Leave {
            DesktopVault& vault;
            std::uint64_t id;
            std::shared_ptr<bool> alive = vault.alive_;
            ~Leave() {
                if (!*alive) return;
                auto& q = vault.queued_;
                q.erase(std::remove_if(q.begin(), q.end(), [this](const Change& c) { return c.id == id; }), q.end());
            }
        };
        auto apply = [](DesktopVault* vault, Change change) -> QCoro::Task<void> {
            Leave leave{*vault, change.id};
            if (!vault->isOpen()) throw VaultLocked();
            VaultValues copy = *vault->values_;
            change.applyTo(copy);
            Bytes file;
            try {
                file = vault_file::fileOf(*vault->crypto_, copy, *vault->salt_, vault->slotList_, vault->vaultKey_->span());
            } catch (...) {
                wipeValues(copy);
                throw;
            }
            std::exception_ptr error;
            try {
                auto pending15 = vault->writeFile(std::move(file));
                co_await std::move(pending15);
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                wipeValues(copy);
                std::rethrow_exception(error);
            }
            // Closed while the file was being written: the file holds the
            // change, the values are gone.
            if (vault->isOpen()) {
                wipeValues(*vault->values_);
                vault->values_ = std::move(copy);
            }
        };
        return apply(this, change);
    });
}

QCoro::Task<void> DesktopVault::write(const std::string& key, const std::string& value) {
    return queue(Change{nextChange_++, key, value, false});
}

QCoro::Task<void> DesktopVault::deleteKey(const std::string& key) { return queue(Change{nextChange_++, key, std::nullopt, false}); }

QCoro::Task<void> DesktopVault::deleteAll() { return queue(Change{nextChange_++, {}, std::nullopt, true}); }

QCoro::Task<void> DesktopVault::settled() {
    return chained([]() -> QCoro::Task<void> { co_return; });
}

std::optional<std::string> DesktopVault::read(const std::string& key) const {
    checkOpen();
    for (auto it = queued_.rbegin(); it != queued_.rend(); ++it) {
        if (it->clearAll) return std::nullopt;
        if (it->key == key) return it->value;
    }
    auto found = values_->find(key);
    if (found == values_->end()) return std::nullopt;
    return found->second;
}

std::function<std::optional<std::string>()> DesktopVault::readerOf(std::string key) {
    return [this, key = std::move(key)] { return read(key); };
}

std::function<QCoro::Task<void>(std::string)> DesktopVault::writerOf(std::string key) {
    return [this, key = std::move(key)](std::string value) { return write(key, value); };
}

// --- create and open ---

void DesktopVault::install(Bytes salt, std::vector<VaultSlot> slotList, SecureBytes vaultKey, VaultValues values) {
    salt_ = std::move(salt);
    slotList_ = std::move(slotList);
    vaultKey_ = std::move(vaultKey);
    if (values_) wipeValues(*values_);
    values_ = std::move(values);
}

QCoro::Task<std::shared_ptr<SecureBytes>> DesktopVault::newPassphraseKey(std::string passphrase,
                                                                         const Bytes& passSalt) const {
    auto pending16 = passphraseKey(crypto_, std::move(passphrase), passSalt, workFactor_);
    auto key = co_await std::move(pending16);
    if (!key) throw std::logic_error("no key from the engine");
    co_return key;
}

QCoro::Task<std::shared_ptr<SecureBytes>> DesktopVault::slotKey(const VaultSlot& slot, std::string passphrase) const {
    Bytes salt(slot.data.begin() + 1, slot.data.begin() + 17);
    auto deriving = passphraseKey(crypto_, std::move(passphrase), std::move(salt), slot.data[0]);
    auto key = co_await std::move(deriving);
    co_return key;
}

QCoro::Task<void> DesktopVault::start(SecureBytes vaultKey, Bytes salt, VaultSlot slot) {
    salt_ = salt;
    vaultKey_ = std::move(vaultKey);
    std::vector<VaultSlot> slotList;
    slotList.push_back(std::move(slot));
    const VaultValues none;
    std::exception_ptr error;
    try {
        auto pending17 = writeFile(vault_file::fileOf(*crypto_, none, salt, slotList, vaultKey_->span()));
        co_await std::move(pending17);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        vaultKey_.reset();
        std::rethrow_exception(error);
    }
    slotList_ = std::move(slotList);
    values_.emplace();
}

QCoro::Task<void> DesktopVault::create(std::string passphrase) {
    if (exists()) throw std::logic_error("a vault is already there");
    checkLength(passphrase);
    const Bytes passSalt = bytesOf(secureRandom(kVaultSaltBytes));
    auto pending18 = newPassphraseKey(std::move(passphrase), passSalt);
    auto passKey = co_await std::move(pending18);
    SecureBytes vaultKey = secureRandom(kVaultKeyBytes);
    VaultSlot slot = vault_file::passSlot(*crypto_, passKey->span(), passSalt, vaultKey.span(), workFactor_);
    passKey->clear();
    auto pending19 = start(std::move(vaultKey), bytesOf(secureRandom(kVaultSaltBytes)), std::move(slot));
    co_await std::move(pending19);
}

QCoro::Task<void> DesktopVault::createSealed(SystemSeal& seal) {
    if (exists()) throw std::logic_error("a vault is already there");
    const Bytes salt = bytesOf(secureRandom(kVaultSaltBytes));
    SecureBytes secret = secureRandom(kVaultKeyBytes);
    SecureBytes vaultKey = secureRandom(kVaultKeyBytes);
    auto pending20 = seal.keep(salt, secret.clone());
    const SealedSecret sealed = co_await std::move(pending20);
    VaultSlot slot = vault_file::systemSlot(*crypto_, sealed.kind, sealed.blob, secret.span(), vaultKey.span());
    secret.clear();
    std::exception_ptr error;
    try {
        auto pending21 = start(std::move(vaultKey), salt, std::move(slot));
        co_await std::move(pending21);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return;
    try {
        auto pending22 = seal.forget(salt);
        co_await std::move(pending22);
    } catch (...) {
    }
    std::rethrow_exception(error);
}

QCoro::Task<bool> DesktopVault::open(std::string passphrase, SystemSeal* seal) {
    sawOtherVersion_ = false;
    auto pending23 = readFile();
    const Bytes file = co_await std::move(pending23);
    if (vault_file::isOlder(file)) {
        auto pending24 = openOlder(file, std::move(passphrase));
        const bool opened = co_await std::move(pending24);
        co_return opened;
    }
    const auto head = vault_file::headOf(file);
    if (!head || head->bodyStart < 0) {
        sawOtherVersion_ = true;
        co_return false;
    }
    const VaultSlot* found = firstPassSlot(head->slotList);
    if (!found) co_return false;
    const VaultSlot slot = *found;
    auto pending25 = slotKey(slot, std::move(passphrase));
    auto passKey = co_await std::move(pending25);
    if (!passKey) co_return false;
    auto vaultKey = vault_file::unwrap(*crypto_, passKey->span(), part(slot.data, 17, 33), part(slot.data, 33, 81));
    passKey->clear();
    if (!vaultKey) co_return false;
    auto values = vault_file::openBody(*crypto_, file, *head, vaultKey->span());
    if (!values) co_return false;
    install(head->salt, head->slotList, std::move(*vaultKey), std::move(*values));
    if (seal) forgetOwed(*seal);  // runs on by itself
    co_return true;
}

QCoro::Task<bool> DesktopVault::openOlder(const Bytes& file, std::string passphrase) {
    const auto older = vault_file::olderOf(file);
    if (!older) co_return false;
    // The upgrade makes a new passphrase key from the same passphrase.
    std::string again = passphrase;
    struct Wipe {
        std::string& text;
        ~Wipe() { wipe(text); }
    } wipeAgain{again};
    auto pending26 = passphraseKey(crypto_, std::move(passphrase), older->passSalt, older->workFactor);
    auto oldKey = co_await std::move(pending26);
    if (!oldKey) co_return false;
    auto values = vault_file::openOlderBody(*crypto_, file, *older, oldKey->span());
    oldKey->clear();
    if (!values) co_return false;
    const Bytes passSalt = bytesOf(secureRandom(kVaultSaltBytes));
    auto pending27 = passphraseKey(crypto_, std::move(again), passSalt, workFactor_);
    auto newKey = co_await std::move(pending27);
    if (!newKey) {
        wipeValues(*values);
        co_return false;
    }
    SecureBytes vaultKey = secureRandom(kVaultKeyBytes);
    VaultSlot slot = vault_file::passSlot(*crypto_, newKey->span(), passSalt, vaultKey.span(), workFactor_);
    newKey->clear();
    Bytes salt = bytesOf(secureRandom(kVaultSaltBytes));
    // Written before anything is installed: a failed write leaves the older
    // file as it was and the vault closed.
    std::vector<VaultSlot> slotList;
    slotList.push_back(std::move(slot));
    auto pending28 = writeFile(vault_file::fileOf(*crypto_, *values, salt, slotList, vaultKey.span()));
    co_await std::move(pending28);
    install(std::move(salt), std::move(slotList), std::move(vaultKey), std::move(*values));
    co_return true;
}

QCoro::Task<SealedOpen> DesktopVault::openSealed(SystemSeal& seal) {
    sawOtherVersion_ = false;
    auto pending29 = readFile();
    const Bytes file = co_await std::move(pending29);
    const auto head = vault_file::headOf(file);
    if (!head || head->bodyStart < 0) {
        sawOtherVersion_ = true;
        co_return SealedOpen::otherVersion;
    }
    const VaultSlot* found = nullptr;
    for (const auto& slot : head->slotList) {
        if (slot.kind == kSystemSlot && slot.data.size() >= kSystemSlotLeast) {
            found = &slot;
            break;
        }
    }
    if (!found) co_return SealedOpen::missing;
    const VaultSlot slot = *found;
    std::shared_ptr<SecureBytes> secret;
    std::optional<SealFail> fail;
    try {
        auto pending30 = seal.fetch(head->salt, slot.data[0], Bytes(slot.data.begin() + kSystemSlotLeast, slot.data.end()));
        secret = co_await std::move(pending30);
    } catch (const SealError& e) {
        fail = e.fail();
    }
    if (fail) co_return *fail == SealFail::unreachable ? SealedOpen::unreachable : SealedOpen::missing;
    auto vaultKey = vault_file::unwrap(*crypto_, secret->span(), part(slot.data, 1, 17), part(slot.data, 17, 65));
    secret->clear();
    if (!vaultKey) co_return SealedOpen::missing;
    auto values = vault_file::openBody(*crypto_, file, *head, vaultKey->span());
    if (!values) co_return SealedOpen::missing;
    install(head->salt, head->slotList, std::move(*vaultKey), std::move(*values));
    co_return SealedOpen::opened;
}

QCoro::Task<std::optional<VaultLockKind>> DesktopVault::lockKind() const {
    Bytes file;
    bool readable = true;
    try {
        auto pending31 = readFile();
        file = co_await std::move(pending31);
    } catch (...) {
        readable = false;
    }
    if (!readable) co_return std::nullopt;
    if (vault_file::isOlder(file)) co_return VaultLockKind::passphrase;
    const auto head = vault_file::headOf(file);
    if (!head || head->bodyStart < 0) co_return VaultLockKind::otherVersion;
    auto has = [&](std::uint8_t kind) {
        return std::any_of(head->slotList.begin(), head->slotList.end(), [&](const VaultSlot& s) { return s.kind == kind; });
    };
    if (has(kPassSlot)) co_return VaultLockKind::passphrase;
    if (has(kSystemSlot)) co_return VaultLockKind::system;
    co_return VaultLockKind::otherVersion;
}

// --- close, destroy, forget ---

void DesktopVault::close() {
    vaultKey_.reset();
    if (values_) wipeValues(*values_);
    values_.reset();
    for (auto& change : queued_) {
        if (change.value) wipe(*change.value);
    }
    queued_.clear();
}

void DesktopVault::destroy() {
    close();
    for (const std::string& file : {path_, path_ + ".new"}) {
        try {
            disk_->scrub(file);
        } catch (...) {
        }
    }
}

QCoro::Task<void> DesktopVault::forgetSystem(SystemSeal& seal) {
    if (!salt_) co_return;
    try {
        auto pending32 = seal.forget(*salt_);
        co_await std::move(pending32);
    } catch (...) {
    }
}

QCoro::Task<void> DesktopVault::forgetOwed(SystemSeal& seal) {
    if (!salt_ || !isOpen() || !values_->count(kVaultForgetOwed)) co_return;
    auto alive = alive_;
    bool gone = false;
    try {
        auto pending33 = seal.forget(*salt_);
        gone = co_await std::move(pending33);
    } catch (...) {
    }
    if (!*alive || !gone || !isOpen()) co_return;
    try {
        auto pending34 = deleteKey(kVaultForgetOwed);
        co_await std::move(pending34);
    } catch (...) {
    }
}

}  // namespace zenfa
