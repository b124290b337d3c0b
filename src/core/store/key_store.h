// The secure key store: small named secrets and settings that must not sit
// in the clear ("vesk.db.passphrase", "send_mode", the "bridge_*" keys, ...).
// On the computer it lives inside the desktop vault; until that is open the
// program works with whatever store was installed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

namespace zenfa {

class KeyStore {
public:
    virtual ~KeyStore() = default;
    virtual std::optional<std::string> read(const std::string& key) = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual std::vector<std::string> keys() = 0;
    // Done once every write handed over so far is kept: a store that writes
    // behind the caller's back (the desktop vault) waits for its disk here.
    // Called on the main thread.
    virtual QCoro::Task<void> written() { co_return; }
};

// Kept in memory only; values are wiped when replaced, removed or destroyed.
class MemoryKeyStore final : public KeyStore {
public:
    ~MemoryKeyStore() override;
    std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() override;

private:
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

// The store in force (an empty memory store until another is installed), for
// use on the main thread, where stores are installed.
KeyStore& keyStore();
// The store in force as a shared reference: what a worker takes along, so the
// store outlives the call even when another is installed meanwhile.
std::shared_ptr<KeyStore> sharedKeyStore();
std::shared_ptr<KeyStore> installKeyStore(std::shared_ptr<KeyStore> store);

}  // namespace zenfa
