// A key book with fixed identity secrets, for tests and the peer helper.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "vesk_relay/relay_crypto.h"
#include "vesk_relay/relay_engine.h"

namespace vesk::relay::test {

class FixedKeys : public KeyBook {
public:
    void set(int identity, const std::string& secretHex, const std::string& sealKey = std::string(64, 'a')) {
        std::lock_guard lock(mu_);
        secrets_[identity] = Secret32(*key32FromHex(secretHex));
        seals_[identity] = sealKey;
    }
    std::optional<Secret32> identitySecret(int identity) override {
        std::lock_guard lock(mu_);
        auto it = secrets_.find(identity);
        if (it == secrets_.end()) return std::nullopt;
        return it->second;
    }
    std::string helloSealKey(int identity, std::string_view) override {
        std::lock_guard lock(mu_);
        return seals_.count(identity) ? seals_[identity] : "";
    }

private:
    std::mutex mu_;
    std::map<int, Secret32> secrets_;
    std::map<int, std::string> seals_;
};

inline std::string publicHex(const std::string& secretHex) {
    return toHex(publicOf(Secret32(*key32FromHex(secretHex))));
}

}  // namespace vesk::relay::test
