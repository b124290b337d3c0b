// The real engine's PIN table for the tests, at the cheapest cost.
#pragma once

#include <memory>
#include <string>

#include <sodium.h>

#include "app/db_core/db_test_support.h"
#include "app/lock/pin_engine.h"
#include "app/lock/vesk_container.h"
#include "core/store/key_store.h"
#include "support/test_paths.h"

namespace zenfa::test {

inline std::shared_ptr<FfiPinEngine> realPinEngine() {
    return std::make_shared<FfiPinEngine>(NativeLibrary::open(binPath("libvesk.so")));
}

inline constexpr int kCheapCost = 10;

// A table at the cheapest cost with the app PIN 1111, panic 2222, decoy 3333
// and vault 4444 (wrapping `vaultKey`), kept in `keys` with the lock on.
inline void keepFourPins(const FfiPinEngine& engine, KeyStore& keys, const std::string& vaultKey) {
    std::string table = awaitTask(engine.newTable(kCheapCost));
    const std::string none = R"({"as":"","ah":"","ws":"","wh":""})";
    auto put = [&](const std::string& pin, int index, int kind, const VeskContainer& c, const std::string& wrap) {
        table = awaitTask(engine.setup(pin, table, none, index, kind, c.id(), wrap))["t"].dump();
    };
    put("1111", 0, kEverydayPin, VeskContainer::everyday, "");
    put("2222", 1, kPanicPin, VeskContainer::everyday, "");
    put("3333", 2, kDecoyPin, VeskContainer::decoy, "");
    put("4444", 3, kVaultPin, VeskContainer::everydayVault, vaultKey);
    keys.write("vesk.lock.enabled", "true");
    keys.write("vesk.lock.table", table);
    keys.write("vesk.lock.set.app", "true");
    keys.write("vesk.lock.flags", "10001");
}

// An old app or panic hash: SHA-256 of the salt's bytes followed by the PIN.
inline std::string oldHashHex(const std::string& saltHex, const std::string& pin) {
    std::string salt(saltHex.size() / 2, '\0');
    sodium_hex2bin(reinterpret_cast<unsigned char*>(salt.data()), salt.size(), saltHex.data(), saltHex.size(),
                   nullptr, nullptr, nullptr);
    unsigned char out[32];
    const std::string input = salt + pin;
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

}  // namespace zenfa::test
