#include "core/store/key_store.h"

#include "core/util/secure_bytes.h"

namespace zenfa {

MemoryKeyStore::~MemoryKeyStore() {
    for (auto& [key, value] : values_) wipe(value);
}

std::optional<std::string> MemoryKeyStore::read(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryKeyStore::write(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    auto& slot = values_[key];
    wipe(slot);
    slot = value;
}

void MemoryKeyStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    wipe(it->second);
    values_.erase(it);
}

std::vector<std::string> MemoryKeyStore::keys() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [key, value] : values_) out.push_back(key);
    return out;
}

namespace {
std::mutex installedMutex;
std::shared_ptr<KeyStore>& installed() {
    static std::shared_ptr<KeyStore> store = std::make_shared<MemoryKeyStore>();
    return store;
}
}  // namespace

KeyStore& keyStore() {
    std::lock_guard lock(installedMutex);
    return *installed();
}

std::shared_ptr<KeyStore> sharedKeyStore() {
    std::lock_guard lock(installedMutex);
    return installed();
}

std::shared_ptr<KeyStore> installKeyStore(std::shared_ptr<KeyStore> store) {
    std::lock_guard lock(installedMutex);
    auto previous = installed();
    installed() = store ? std::move(store) : std::make_shared<MemoryKeyStore>();
    return previous;
}

}  // namespace zenfa
